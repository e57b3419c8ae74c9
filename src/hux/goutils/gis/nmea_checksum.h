// The NMEA sentence checksum: XOR of the bytes between "$" and "*", sent as
// two hexadecimal digits. Shared by the sentence record and the stream
// decoder. Thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace gis {

uint8_t NmeaXor(std::string_view body);

// The received checksum digits, most significant first. "0"-"9" and "a"-"f"
// are read as hexadecimal; every other character counts its code minus 55
// (so "A"-"F" are 10-15 and a non-digit yields some other value). Only the
// low 8 bits count.
uint8_t NmeaChecksumDigits(char hi, char lo);

}  // namespace gis
