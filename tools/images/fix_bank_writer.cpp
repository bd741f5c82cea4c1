/*
 * Lays out a fix bank in two passes over the fixes, records first and texts after the gap; both
 * passes keep the same order, so the text offsets stored in the records hold.
 */
#include "images/fix_bank_writer.h"

#include "store/bytes.h"

std::vector<uint8_t> EncodeFixBank(const std::vector<int16_t>& heads,
                                   const std::vector<FixBankRecord>& fixes) {
  ByteWriter w;
  w.I16(static_cast<int16_t>(fixes.size()));
  w.I16(static_cast<int16_t>(heads.size()));
  for (int16_t h : heads) w.I16(h);
  int32_t textOffset = 0;
  for (const FixBankRecord& f : fixes) {
    // An empty text takes no space, not even a zero: the texts "ab", "" and "c" get lengths 3, 0,
    // 2 and offsets 0, 3, 3.
    int16_t textLength = f.text.empty() ? 0 : static_cast<int16_t>(f.text.size() + 1);
    w.I16(f.next);
    w.I16(f.isGroup);
    w.I16(f.word4);
    w.I16(f.word6);
    w.I16(f.sector);
    w.I16(f.word10);
    w.Text(f.groupName, 25);
    w.I16(f.group);
    w.U8(static_cast<uint8_t>(f.type));
    w.Text("", 15);
    w.Text(f.options, 15);
    w.I16(f.fromYear);
    w.I16(f.toYear);
    w.I16(textLength);
    w.I32(textOffset);
    textOffset += textLength;
  }
  w.Text("", 8 * fixes.size());
  for (const FixBankRecord& f : fixes)
    if (!f.text.empty()) w.Text(f.text, f.text.size() + 1);
  return w.bytes;
}

std::vector<uint8_t> EncodeEmptyFixBank(int entries) {
  return EncodeFixBank(std::vector<int16_t>(static_cast<size_t>(entries), -1), {});
}
