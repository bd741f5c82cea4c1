/*
 * Supplies the shared behaviour that a bank inherits unless it overrides it: the title, the base
 * year and a console summary built from catalogue texts.
 */
#include "store/data_bank.h"

#include "base/console.h"
#include "store/vesk_message.h"

void VeskMessageDelete::operator()(VeskMessage* m) const {
  delete m;
}

DataBank::DataBank() = default;

DataBank::~DataBank() = default;

int16_t DataBank::getBaseYear() {
  return static_cast<int16_t>(baseYear);
}

int DataBank::summary(int16_t letterNumber) {
  ConsolePrintf("%s", MessageText("msgbk", 19));
  ConsolePrintf(MessageText("msgbk", 3), title.c_str());
  ConsolePrintf(MessageText("msgbk", 4), baseYear, firstPeriod);
  ConsolePrintf(MessageText("msgbk", 5), periods);
  ConsolePrintf(MessageText("msgbk", 6), count);
  // Letter number 2 prints 'c'; 0 leaves the line out.
  if (letterNumber != 0) ConsolePrintf(MessageText("msgbk", 65), 'a' + letterNumber);
  return 0;
}

const char* DataBank::setName(const std::string& text) {
  title = text;
  // The pointer refers to title's own storage, so a later change of title can invalidate it.
  return title.c_str();
}
