// The last-data file "lastdata": one line per variable, its name, white space
// and the last year for which the VAM file holds real data ("dep 2005").
//
// Lines are read up to 248 characters (the rest of a longer line is skipped);
// a line without a name and a year is skipped.
#pragma once

// Sets `lastDataYear` on the first directory record of each name and on its
// declared Vector or Matrix. Returns the number of records with read flag 'a'
// that received no year, or -1 when the file cannot be opened.
int lastdata();
