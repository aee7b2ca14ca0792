// The calculator: the value of an arithmetic expression written in the
// text.  Numbers in decimal notation, the operators + - * / ^ applied
// strictly from left to right inside each pair of parentheses (no
// precedence), and named functions (trigonometry in radians and in
// degrees, logarithms, square root, factorial, ...).  Arithmetic is in
// double precision; whatever would leave its range, or has no value,
// gives a message instead of a number.
#pragma once

#include "base/base.h"

// ---------------------------------------------------------------------------
// Constants

enum : int {
    CALC_ERROR = -1, // the output holds the message that says why there is no value
};

// Room for what calculate writes: "%f" of the largest double (309 digits,
// the point and six decimals, a sign) or the longest message.
constexpr int CALC_OUTPUT_SIZE = 400;

// ---------------------------------------------------------------------------
// Operations

// calculate.cpp: the text (length bytes, maybe null) is evaluated up to its
// first "=".  0 with the value written with six decimals ("3.000000") in
// output, or CALC_ERROR with the message there.  Output is always
// terminated; size should be CALC_OUTPUT_SIZE.
int calculate(const char* text, int length, char* output, int size);
