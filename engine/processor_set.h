// A set of logical processors, as wide as the machine: processor n is bit n.
// The engine judges and sets affinities as these sets, so that a process is
// judged by every processor it may use; a rule's explicit mask (32 bits) is
// one of them too. Storage is inline, so that passes do not allocate.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace tarrowin {

class ProcessorSet {
 public:
  // Processors 0 to 1023, as many as the kernel's CPU sets of glibc
  // (CPU_SETSIZE). Beyond that a system's masks cannot be read whole: the
  // sources then fail to read them and leave the processes alone.
  static constexpr int kCapacity = 1024;
  static constexpr int kWordBits = 64;
  static constexpr int kWords = kCapacity / kWordBits;

  constexpr ProcessorSet() = default;
  // Processors 0 to 63 from a mask word; implicit, as std::bitset's, so that
  // a 32-bit or 64-bit mask reads as the set it names.
  constexpr ProcessorSet(std::uint64_t low_word) : words_{low_word} {}

  constexpr bool Has(int processor) const {
    if (processor < 0 || processor >= kCapacity) return false;
    return ((words_[processor / kWordBits] >> (processor % kWordBits)) & 1u) != 0;
  }
  // False, and nothing changes, for a processor beyond the capacity.
  constexpr bool Add(int processor) {
    if (processor < 0 || processor >= kCapacity) return false;
    words_[processor / kWordBits] |= std::uint64_t{1} << (processor % kWordBits);
    return true;
  }

  constexpr int Count() const {
    int count = 0;
    for (const std::uint64_t word : words_) count += std::popcount(word);
    return count;
  }
  constexpr bool Empty() const {
    for (const std::uint64_t word : words_) {
      if (word != 0) return false;
    }
    return true;
  }
  // The lowest processor at or above `from`; -1 when there is none.
  constexpr int Next(int from) const {
    if (from < 0) from = 0;
    for (int index = from / kWordBits; index < kWords; ++index) {
      std::uint64_t word = words_[index];
      if (index == from / kWordBits) word &= ~std::uint64_t{0} << (from % kWordBits);
      if (word != 0) return index * kWordBits + std::countr_zero(word);
    }
    return -1;
  }
  // The highest processor; -1 for the empty set.
  constexpr int Highest() const {
    for (int index = kWords - 1; index >= 0; --index) {
      if (words_[index] != 0) return index * kWordBits + 63 - std::countl_zero(words_[index]);
    }
    return -1;
  }

  // Processors 64 * index to 64 * index + 63, as a mask word.
  constexpr std::uint64_t Word(int index) const { return words_[index]; }
  constexpr void SetWord(int index, std::uint64_t word) { words_[index] = word; }
  // Processors 0 to 31: the width of a rule's explicit mask.
  constexpr std::uint32_t Low32() const { return static_cast<std::uint32_t>(words_[0]); }
  // Whether every processor is below 32, as in a rule's explicit mask.
  constexpr bool FitsIn32() const { return Highest() < 32; }

  constexpr ProcessorSet& operator&=(const ProcessorSet& other) {
    for (int i = 0; i < kWords; ++i) words_[i] &= other.words_[i];
    return *this;
  }
  constexpr ProcessorSet& operator|=(const ProcessorSet& other) {
    for (int i = 0; i < kWords; ++i) words_[i] |= other.words_[i];
    return *this;
  }
  friend constexpr ProcessorSet operator&(ProcessorSet a, const ProcessorSet& b) { return a &= b; }
  friend constexpr ProcessorSet operator|(ProcessorSet a, const ProcessorSet& b) { return a |= b; }
  // Every processor up to the capacity that the set lacks.
  friend constexpr ProcessorSet operator~(ProcessorSet a) {
    for (std::uint64_t& word : a.words_) word = ~word;
    return a;
  }
  // Whether every processor of `part` is in this set.
  constexpr bool Contains(const ProcessorSet& part) const { return (part & *this) == part; }

  friend constexpr bool operator==(const ProcessorSet&, const ProcessorSet&) = default;

 private:
  std::array<std::uint64_t, kWords> words_{};
};

}  // namespace tarrowin
