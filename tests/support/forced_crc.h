#pragma once
// Files of any size with the CRC32 of one's choice, made in no time: zeros up
// to their last 4 bytes, which are chosen to give that CRC32. The zeros are
// made by growing the file, not by writing them, so on most file systems they
// take no room.

#include "core/grp_identity.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kestrune::testing {

// The CRC register (what crc32 keeps between bytes, before its final
// inversion) after one zero byte, from reg; for reg below 256 that is entry
// reg of the byte-at-a-time table.
inline std::uint32_t registerAfterZeroByte(std::uint32_t reg)
{
    const unsigned char zero = 0;
    return ~crc32(&zero, 1, ~reg);
}

// The register after n zero bytes, from reg. One byte's step is linear in the
// register, a 32 by 32 matrix over GF(2), so n of them are that matrix to the
// n-th power: squared once for each bit of n.
inline std::uint32_t registerAfterZeros(std::uint32_t reg, std::uint64_t n)
{
    using Matrix = std::array<std::uint32_t, 32>; // column i: what the step makes of bit i
    const auto apply = [](const Matrix& matrix, std::uint32_t value) {
        std::uint32_t result = 0;
        for (int i = 0; value != 0; ++i, value >>= 1)
            if (value & 1u)
                result ^= matrix[i];
        return result;
    };
    Matrix step;
    for (int i = 0; i < 32; ++i)
        step[i] = registerAfterZeroByte(1u << i);
    for (; n != 0; n >>= 1) {
        if (n & 1u)
            reg = apply(step, reg);
        Matrix square;
        for (int i = 0; i < 32; ++i)
            square[i] = apply(step, step[i]);
        step = square;
    }
    return reg;
}

// The 4 bytes that take the register from reg to the one whose CRC32 is
// wanted. Run backwards first: each step's table entry is the one whose top
// byte is the top byte of the register after it (no two entries share one),
// and that gives the register before it, all but its low byte, which the byte
// fed in makes up for. Then forwards from reg, to find those bytes.
inline std::string bytesForcing(std::uint32_t reg, std::uint32_t wanted)
{
    std::array<std::uint32_t, 256> table;
    for (std::uint32_t i = 0; i < 256; ++i)
        table[i] = registerAfterZeroByte(i);
    std::array<std::uint32_t, 4> entries {};
    std::uint32_t after = ~wanted;
    for (int k = 3; k >= 0; --k) {
        std::uint32_t entry = 0;
        while (table[entry] >> 24 != after >> 24)
            ++entry;
        entries[k] = entry;
        after = (after ^ table[entry]) << 8;
    }
    std::string bytes;
    for (const std::uint32_t entry : entries) {
        bytes += static_cast<char>((reg ^ entry) & 0xff);
        reg = (reg >> 8) ^ table[entry];
    }
    return bytes;
}

// Makes file (replacing what is there) exactly size bytes long (at least 4):
// zeros, then the 4 bytes that make the whole file's CRC32 crc.
inline void writeFileWithCrc(const std::filesystem::path& file, std::uint64_t size, std::uint32_t crc)
{
    if (size < 4)
        throw std::invalid_argument("a file with a forced CRC32 needs 4 bytes at least");
    std::ofstream(file, std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(file, size);
    const std::string tail = bytesForcing(registerAfterZeros(0xFFFFFFFFu, size - 4), crc);
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(size - 4));
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (!out.flush())
        throw std::runtime_error("could not write " + file.string());
}

} // namespace kestrune::testing
