#pragma once
// The layer's own tables on a server beside the program's, for the tests
// and benchmarks that list or compare a schema's tables and leave them out.
namespace tv::storage {

// The stations' last signs of life, kept by each station's keeper (in the
// working schema; the connections' notes of their units are
// server::kUnitsTable).
inline constexpr const char* kStationsTable = "tv_station";

}  // namespace tv::storage
