#pragma once

// The blocks in which the program writes an output file, as the tests expect them: one block
// of the file system that holds the file, so that the first flush and the failures of a full
// disk move with it.
#include <cstddef>
#include <string>

namespace zank::testing {

// An output record: 80 bytes, then CR LF.
constexpr std::size_t RecordBytes = 82;

// The output block for a file at Path: the block that the system reports for that file, 512
// to 65,536 bytes, 512 where it reports none.
std::size_t OutputBlockOf(const std::string& Path);
// The records that a block holds whole: those written before the first flush.
int RecordsInBlock(std::size_t Block);
// The record, counted from 1, that holds the output's byte Byte, counted from 1: the record
// whose writing flushes the blocks before that byte.
int RecordHolding(std::size_t Byte);

} // namespace zank::testing
