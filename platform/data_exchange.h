// The conversions of dialog data exchange, shared by the window layer's
// DDX functions and the dialog models that run without windows: a control's
// text read as an integer or a real number the way the framework reads it,
// the value written back as the framework writes it, and the framework's
// prompts for a text that does not convert or a value out of its range.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

namespace platform {

// The value types data exchange converts. Int is 32-bit signed, UInt 32-bit
// unsigned, LongLong the wide integer, Double and Float the reals.
enum class ExchangeType { Int, UInt, LongLong, Double, Float };

// The framework's integer reading: spaces, an optional sign, decimal digits,
// spaces. False for anything else.
bool parseExchangeInteger(const CString& text, long long& value);
// A decimal number in the C locale with spaces around it; false for
// anything else and for infinities and NaN.
bool parseExchangeReal(const CString& text, double& value);
// The framework's forms: "%lld"; "%.15g" for a double, "%.6g" for a float.
CString formatExchangeInteger(long long value);
CString formatExchangeReal(double value, bool single);
CString formatExchangeValue(ExchangeType type, double value);

// Reads the text as a value of the type. Answers an empty text on success
// (the value set), else the framework's prompt ("Please enter an integer."
// and so on) and leaves the value as it was.
CString readExchangeValue(const CString& text, ExchangeType type, double& value);
// The range check that follows a successful read: empty when the value lies
// in [minimum, maximum] (compared in the type's own precision), else the
// framework's range prompt ("Please enter an integer between 0 and 100.").
CString checkExchangeRange(ExchangeType type, double value, double minimum, double maximum);
// "Please enter no more than N characters." when the text is longer.
CString checkExchangeLength(const CString& text, int maximum);

// The box type of each prompt: conversion prompts plain, range and length
// prompts with the exclamation icon, as the framework shows them.
inline constexpr UINT EXCHANGE_PARSE_BOX = 0;
inline constexpr UINT EXCHANGE_RANGE_BOX = 0x30;

} // namespace platform
