// SPDX-License-Identifier: MIT
#pragma once
// What both programs do first, before anything opens a file.

namespace mira {

// Fills each of descriptors 0, 1 and 2 that is closed. A program started with
// one of them closed would otherwise hand that number to the next file it
// opens (a picture's temporary file, the X server's socket), and every
// diagnostic written to it would land inside that file. Standard error gets
// /dev/null; standard input and output get a descriptor that can be neither
// read nor written, so the text read from a closed standard input, or the
// picture written to a closed standard output, fails as it did closed.
void openMissingStandardDescriptors() noexcept;

// A file-size limit and a closed pipe become write errors to report instead
// of signals that end the program (unless it was started ignoring or handling
// them). Set once, by the first call; every output file makes it.
void ignoreWriteSignals() noexcept;

}  // namespace mira
