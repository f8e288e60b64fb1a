// Small text routines of the toolkit and the game: an inline-if for texts,
// repeating, trimming, centring, zero padding and a reversible scrambling.
#pragma once

#include "runtime/runtime_string.h"

// b when condition is non-zero, else a.
RuntimeString ChooseText(const RuntimeString& a, const RuntimeString& b, double condition);
// The character at position (from 0) replaced by a text of any length; a
// position at or past the end appends it.
RuntimeString ReplaceCharAt(const RuntimeString& text, double position,
                            const RuntimeString& replacement);
// The text once for every i = 1, 2, ... while i <= n.
RuntimeString RepeatText(const RuntimeString& text, double n);
RuntimeString RepeatTextTimes(double n, const RuntimeString& text);
// Drops leading blanks (code 32 only).
RuntimeString TrimLeadingBlanks(const RuntimeString& text);
// The number text filled with zeros to width, in front when leading is 1,
// else behind; a longer text stays whole.
RuntimeString FormatNumberPadded(double value, double width, double leading);
// The same number of blanks on both sides, half the missing width each; a
// text as wide as width or wider gets one blank on each side.
RuntimeString CentreText(const RuntimeString& text, double width);
// Reversed, every code one up (UnscrambleText: one down), staying within
// 1-255 so that no NUL appears; each undoes the other.
RuntimeString ScrambleText(const RuntimeString& text);
RuntimeString UnscrambleText(const RuntimeString& text);
