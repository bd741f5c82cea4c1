// A whole Vesk bank in memory, as the data tool reads, changes and writes it
// (the ".bnk" and ".ind" layouts are described at the top of store/vesk_bank.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/missing_value.h"
#include "formats/csv.h"
#include "images/vesk_writer.h"

// An observation is missing by the program's own rule (base/missing_value.h);
// CSV shows a missing value as an empty field.

// The bank's base name: "hist", "hist.bnk" and "hist.ind" all name hist.bnk with hist.ind.
std::string BankBaseName(std::string_view name);

bool DecodeVeskBank(const std::vector<uint8_t>& bank, const std::vector<uint8_t>& index,
                    std::string_view base, VeskBankImage* image, std::string* err);
bool ReadVeskBankImage(const std::string& base, VeskBankImage* image, std::string* err);

// Series number of `name`, or -1.
int FindSeries(const VeskBankImage& image, std::string_view name);

// Puts series values from CSV records into the bank: the header is
// "year,NAME,NAME,...", one column per series and one line per year; an empty
// field is a missing value. Series not in the bank are added. Checks
// everything before changing anything; on a fault sets *err to
// "FILE:LINE:COLUMN: message" and leaves the image as it was.
bool ApplyBankCsv(const std::vector<CsvRecord>& records, std::string_view fileName,
                  VeskBankImage* image, std::string* err);

// The chosen series (all when empty) for the years from..to as CSV.
std::string BankCsv(const VeskBankImage& image, const std::vector<int>& series, int from, int to);
