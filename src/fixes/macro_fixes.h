// Storing the values that the model's macro equations deliver.
#pragma once

#include <cstdint>

class Tseries;

// Stores x, delivered by a macro equation of `type` (1: a level), as a's value
// for the current year. Without macro fixes in force only years after
// ForecastYear are stored; earlier years keep the bank's values.
void setFromEquation(Tseries& a, float x, int16_t type);
