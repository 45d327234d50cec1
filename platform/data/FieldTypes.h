#pragma once
// Field data types and the cursor shapes of the data components.

enum TFieldType {
    ftUnknown,
    ftString,
    ftInteger,
    ftFloat,
    ftDateTime,
    ftDate,
    ftTime,
    ftBCD,  // exact decimal, held as the database's decimal text
    ftBoolean,
    ftBlob,
    ftMemo,
};

// The mouse cursor a data set shows while it works.
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crHourGlass = -11;
