#pragma once
// How many times the program went to the database: statements started, BLOB handles opened and,
// on PostgreSQL, commands sent to the server. The bench program is linked so that the database
// client calls of everything in it pass through the counting functions first (--wrap), which
// counts without any hook in the product.

#include <cstdint>

std::int64_t RoundTrips() noexcept;
