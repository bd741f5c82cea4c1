// A Kivo run folder as the data tool's report and comparison read it: the run
// configuration, the sector titles, the last-data years, the VAM file and the
// macro bank it names. Nothing in the folder is written.
#pragma once

#include <string>
#include <vector>

#include "formats/sector_titles.h"
#include "images/vam_image.h"
#include "images/vesk_writer.h"
#include "replicate/run_folder.h"

struct RunOutputs {
  std::string dir;
  std::string where;  // the folder's full path, for the pages' readers
  std::string configPath;
  RunConfigText config;
  std::string title;
  int firstYear = 0;
  int lastYear = 0;
  int forecastYear = 0;
  // The last year of data: that of out in "lastdata", else the latest there,
  // else the year before the forecast year.
  int lastDataYear = 0;
  std::vector<SectorTitle> sectors;  // empty without "sectors.ttl"
  std::string vamPath;
  VamImage vam;
  std::string bankPath;  // empty for a macro bank "none"
  VeskBankImage bank;

  int years() const { return lastYear - firstYear + 1; }
  // A macro series over the run's years, NaN where it is missing or absent;
  // empty when the bank has no such series.
  std::vector<double> Series(const std::string& name) const;
  // Element k (from 1) of the vector `name` over the run's years; empty when
  // the VAM file has no such vector.
  std::vector<double> Element(const std::string& name, int k) const;
  // The sum of the vector's elements over the run's years; empty as above.
  std::vector<double> Sum(const std::string& name) const;
  // The number of elements of the vector `name`, 0 when it is not one.
  int VectorLength(const std::string& name) const;
  // The name of element k of a vector with `count` elements: its sector's
  // name when there is one per element, else "K".
  std::string ElementName(int count, int k) const;
};

// The configuration of the last run in `dir`: the one its run record
// (kivo-run.json) names, when that file is in the folder, else kivo.cfg.
std::string LastRunConfig(const std::string& dir);

// Reads the run folder `dir` with its configuration `config` (relative to the
// folder); false with *err naming the file, line and what to do.
bool ReadRunOutputs(const std::string& dir, const std::string& config, RunOutputs* run,
                    std::string* err);
