// What an optimisation fits the model to: one macro series (`invtot`) or one
// element of a declared model vector (`out3`, element 3 of `out`; a name
// without digits means element 1), named by the first word of the parameter
// file. A trial run adds, over its years whose stored value is neither missing
// nor 0, the squared relative difference (model - stored) / stored. The stored
// values are those the macro bank and the VAM file held when the target was
// resolved, before the first trial.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Tseries;

class ObjectiveTarget {
 public:
  // Finds `name` among the model's bound macro series, then among the elements
  // of its declared vectors, and reads the stored values of FirstYear..LastYear.
  // False with a message in *err when it names neither.
  bool Resolve(const std::string& name, std::string* err);

  // Starts a trial's sum at 0.
  void Begin() { sum_ = 0.0; }
  // Adds `year` as the model holds it now (at the end of that year's solution).
  void AddYear(int16_t year);
  // The trial's sum so far.
  float Value() const { return static_cast<float>(sum_); }

  // What Resolve found, for messages and tests.
  const std::string& name() const { return name_; }
  const std::vector<float>& stored() const { return stored_; }

 private:
  float ModelValue(int16_t year);

  std::string name_;
  Tseries* series_ = nullptr;  // a bound macro series, or
  int record_ = -1;            // the declared vector's record, with
  int element_ = 0;            // the element, from 1
  int16_t firstYear_ = 0;
  std::vector<float> stored_;  // FirstYear..LastYear
  double sum_ = 0.0;
};

// The target of the optimisation in progress; the model's trial runs add to it.
extern ObjectiveTarget TrialObjective;
