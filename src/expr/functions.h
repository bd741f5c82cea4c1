// The built-in functions of the expression language, called as '@' name
// '(' arguments ')'. Each writes its result into the operand series x over the
// N periods:
//
//   @exp(e) @log(e) @sin(e) @fabs(e) @sq(e) @sqrt(e) @pos(e) @ifpos(e) @pct(e)
//   @round(e, d)  @pow(e, p)  @rand()  @cum(name, e1, e2)  @peak(name, e, s)
//   @csum(name, groups)   sum of name1, name2, ... over a set of sectors
//
// A group definition of csum lists sector numbers (k), ranges (-h after a
// number), groups of the group definitions (:k, group k counted from 0) and
// parentheses, which exclude what they hold (a second level includes again):
// 1-26(5,7) is sectors 1 to 26 but 5 and 7. Sector numbers run from 1 to 499.
#pragma once

#include <vector>

class Chopper;

// Entered after the token '@'. 0 on success, 27 when the user pressed Escape
// in an argument, another value after a failure, which has been reported.
int callFunction(Chopper& reader, std::vector<float>& x);
