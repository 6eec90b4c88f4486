#pragma once
// The instruction set of compiled macros. Opcodes and the keyword codes used
// as operands (file modes, container types, loop conditions) are stored in
// macro files, so their values never change.
#include <cstdint>

namespace MacroCode {
inline constexpr uint16_t kAssign = 2;
inline constexpr uint16_t kIf = 3;
inline constexpr uint16_t kFor = 4;
inline constexpr uint16_t kWhile = 5;
inline constexpr uint16_t kUntil = 6;
inline constexpr uint16_t kNext = 7;
inline constexpr uint16_t kJump = 11;
inline constexpr uint16_t kReturn = 12;
inline constexpr uint16_t kCase = 16;
inline constexpr uint16_t kTraceNoLineEnd = 17;
inline constexpr uint16_t kDim = 18;
inline constexpr uint16_t kElementAssign = 19;
inline constexpr uint16_t kCommon = 20;
inline constexpr uint16_t kPrintNoLineEnd = 21;
inline constexpr uint16_t kPrint = 22;
inline constexpr uint16_t kCls = 26;
inline constexpr uint16_t kClEol = 27;
inline constexpr uint16_t kClEos = 28;
inline constexpr uint16_t kTclRead = 29;
inline constexpr uint16_t kSelect = 30;
inline constexpr uint16_t kReadNext = 31;
inline constexpr uint16_t kInput = 32;
inline constexpr uint16_t kPrompt = 33;
inline constexpr uint16_t kStop = 35;
inline constexpr uint16_t kConvert = 36;
inline constexpr uint16_t kOpen = 38;
inline constexpr uint16_t kClose = 39;
inline constexpr uint16_t kCrtNoLineEnd = 40;
inline constexpr uint16_t kCrt = 41;
inline constexpr uint16_t kIn = 45;
inline constexpr uint16_t kUpdate = 46;
inline constexpr uint16_t kTrace = 47;
inline constexpr uint16_t kReadPrev = 48;
inline constexpr uint16_t kTable = 49;
inline constexpr uint16_t kCall = 50;

// Operand codes taken from the keyword table.
inline constexpr uint16_t kModeInput = 8;
inline constexpr uint16_t kModeOutput = 50;
inline constexpr uint16_t kModeNew = 51;
inline constexpr uint16_t kTypeArray = 52;
inline constexpr uint16_t kTypeStack = 53;
inline constexpr uint16_t kTypeQueue = 54;
inline constexpr uint16_t kTypeMap = 55;
inline constexpr uint16_t kTypeObject = 59;
inline constexpr uint16_t kConditionUntil = 28;
inline constexpr uint16_t kConditionWhile = 29;

// No expression; a target never set (beyond any code, so it ends a run).
inline constexpr uint16_t kNone = 0xFFFF;
// A code longer than this could not address its own end.
inline constexpr size_t kMaxWords = 0xFFFF;
// Name and expression indexes stop below kNone.
inline constexpr size_t kMaxItems = 0xFFFF;
}  // namespace MacroCode
