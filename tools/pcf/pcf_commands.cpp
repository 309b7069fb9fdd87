// pcf commands: create, list, cat, open, extract and test; --help and
// --version.
#include "tools/pcf/pcf_commands.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "files/file_stream.h"
#include "files/pack_archive.h"
#include "settings/utf8.h"
#include "tools/pcf/pack_writer.h"

namespace tarrowin {
namespace {

namespace fs = std::filesystem;

// Printed on standard output for help, and on standard error after "pcf: " for any verb, argument
// count or option that Run does not accept; the verbs are kept on one line, separated by " | ".
constexpr std::string_view kUsage =
    "usage: pcf create ARCHIVE [--compress none|lzss|huffman|range|lzss+huffman|lzss+range|"
    "bwt+huffman|bwt+range] [--cipher word|rotate|subst|rc4|rc6|camellia|rijndael --mode "
    "ecb|cbc|cfb|ofb] [--encrypt-directory] [--digest] [--volume-size BYTES] [-C DIR] FILE... | "
    "pcf list ARCHIVE | pcf cat ARCHIVE ENTRY | pcf open PATH | pcf extract ARCHIVE [DIR] | "
    "pcf test ARCHIVE";

// Maps one command-line word to the PackFlags bits it selects; Lookup searches the three tables
// below by exact word.
struct Choice {
  std::u16string_view word;
  PackFlags flags;
};

// Stage parameters: the largest window (2^16 bytes), block sorting in
// blocks of 1 MiB, entropy blocks of 1 MiB: the sizes the stage benchmark
// weighs against gzip, bzip2 and xz.
constexpr Choice kCompressions[] = {
    {u"none", 0},
    {u"lzss", 0x0060},
    {u"huffman", 0xB000},
    {u"range", 0x0B00},
    {u"lzss+huffman", 0xB060},
    {u"lzss+range", 0x0B60},
    {u"bwt+huffman", 0xB006},
    {u"bwt+range", 0x0B06},
};
// Create ORs the chosen cipher flags with the chosen mode flags, and accepts neither without the
// other.
constexpr Choice kCiphers[] = {
    {u"word", kPackCipherWord},         {u"rotate", kPackCipherRotate},
    {u"subst", kPackCipherSubst},       {u"rc4", kPackCipherRC4},
    {u"rc6", kPackCipherRC6},           {u"camellia", kPackCipherCamellia},
    {u"rijndael", kPackCipherRijndael},
};
constexpr Choice kModes[] = {
    {u"ecb", kPackModeECB}, {u"cbc", kPackModeCBC}, {u"cfb", kPackModeCFB}, {u"ofb", kPackModeOFB}};

// Linear, case-sensitive scan that returns the flags of the first exact match, so "LZSS" gives
// nullopt and Create reports an unknown choice.
template <std::size_t N>
std::optional<PackFlags> Lookup(const Choice (&choices)[N], std::u16string_view word) {
  for (const Choice& choice : choices) {
    if (choice.word == word) return choice.flags;
  }
  return std::nullopt;
}

// Each UTF-16 unit takes at most three UTF-8 bytes, and a surrogate pair takes four bytes for two
// units, so the buffer is large enough; the copy into a std::u16string supplies the terminated
// pointer WideToUtf8 is given, and a negative result yields an empty string.
std::string Utf8(std::u16string_view text) {
  std::string out(text.size() * 3 + 1, '\0');
  const std::u16string terminated(text);
  const int length = WideToUtf8(out.data(), terminated.c_str(), static_cast<int>(out.size()));
  out.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
  return out;
}

// An entry name as it may be shown on a terminal: control characters (C0,
// DEL and C1) and bytes that are not UTF-8 become \xHH and a backslash
// becomes \\, so that no name can move the cursor or change colours, and
// the escapes stay unambiguous.
std::string Shown(std::string_view name) {
  std::string out;
  // Writes a byte as \x and two lowercase hex digits, high nibble first: 0xC3 becomes \xc3.
  auto escape = [&out](unsigned char byte) {
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  };
  std::size_t i = 0;
  while (i < name.size()) {
    const auto lead = static_cast<unsigned char>(name[i]);
    // ASCII: C0 controls and DEL are escaped, and a backslash is doubled, so a name that literally
    // holds \x41 shows as \\x41 and cannot pass for an escape.
    if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7F) {
        escape(lead);
      } else if (lead == '\\') {
        out += "\\\\";
      } else {
        out += static_cast<char>(lead);
      }
      ++i;
      continue;
    }
    // The lead byte fixes the sequence length; continuation bytes 0x80 to 0xBF, the overlong leads
    // 0xC0 and 0xC1, and 0xF5 to 0xFF give 0 and are escaped one at a time.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // Keeps the payload bits of the lead (5, 4 or 3); for length 0 the value is never used because
    // valid is already false.
    std::uint32_t code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // The bounds test comes before any continuation byte is read, so a sequence cut off at the end
    // of the name is escaped byte by byte.
    bool valid = length != 0 && i + length <= name.size();
    // Stops at the first byte not of the form 10xxxxxx. Example: E2 82 AC gives 0x2, then 0x82,
    // then 0x20AC, which passes every check below.
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and the C1 controls U+0080 to U+009F.
    valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
            code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) && code > 0x9F;
    // A valid sequence is copied whole; otherwise only the lead is escaped, and the bytes after it
    // are examined again on their own, each stray continuation byte becoming its own \xHH.
    if (valid) {
      out.append(name.substr(i, length));
      i += length;
    } else {
      escape(lead);
      ++i;
    }
  }
  return out;
}

// Copies the UTF-8 bytes of the path unchanged for a message; unlike entry names, it is not passed
// through Shown.
std::string PathText(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// kNone, and any value not listed, fall through to the generic text.
std::string DescribeOpenError(PackOpenError error) {
  switch (error) {
    case PackOpenError::kNone:
      break;
    case PackOpenError::kNoFile:
      return "cannot open the file";
    case PackOpenError::kNotArchive:
      return "not a pack archive";
    case PackOpenError::kBadHeader:
      return "damaged header: its sizes describe no archive";
    case PackOpenError::kMissingVolume:
      return "a volume is missing or belongs to another archive";
    case PackOpenError::kBadDirectory:
      return "the directory cannot be read (damaged, truncated or another password)";
    case PackOpenError::kDigestMismatch:
      return "the directory does not match its digest";
  }
  return "cannot be opened";
}

// Sinks of decoded bytes: standard output, or nowhere.
class CConsoleSink : public IPackSink {
 public:
  explicit CConsoleSink(IPcfConsole& console) : console_(console) {}
  // Either every byte is taken or false is returned with taken left at 0; a zero count succeeds
  // without writing.
  bool Write(const std::uint8_t* buffer, std::uint32_t count, std::uint32_t* taken) override {
    *taken = 0;
    if (count == 0) return true;
    if (!console_.Out(buffer, count)) return false;
    *taken = count;
    return true;
  }

 private:
  IPcfConsole& console_;
};

// Accepts every byte and keeps none, so Test can run each entry's full decode just to see whether
// it succeeds.
class CDiscardSink : public IPackSink {
 public:
  bool Write(const std::uint8_t*, std::uint32_t count, std::uint32_t* taken) override {
    *taken = count;
    return true;
  }
};

// Holds references to the arguments and console, so it must not outlive them; RunPcf builds and
// runs it in one expression.
class CCommand {
 public:
  CCommand(const std::vector<std::u16string>& args, IPcfConsole& console)
      : args_(args), console_(console) {}

  // Dispatches on the first word; a known verb with the wrong number of arguments falls through to
  // Usage and exit code 1. create counts its own arguments, help accepts extra ones, and --version
  // must stand alone.
  int Run() {
    if (args_.empty()) return Usage();
    const std::u16string& verb = args_[0];
    if (verb == u"create") return Create();
    if (verb == u"list" && args_.size() == 2) return List(args_[1]);
    if (verb == u"cat" && args_.size() == 3) return Cat(args_[1], args_[2]);
    if (verb == u"open" && args_.size() == 2) return Open(args_[1]);
    if (verb == u"extract" && (args_.size() == 2 || args_.size() == 3)) {
      return Extract(args_[1], args_.size() == 3 ? args_[2] : u".");
    }
    if (verb == u"test" && args_.size() == 2) return Test(args_[1]);
    if (verb == u"help" || verb == u"--help" || verb == u"-h") {
      // The help text goes to standard output and exits 0 whatever the write returns.
      console_.Out(kUsage.data(), kUsage.size());
      console_.Out("\n", 1);
      return 0;
    }
    if (verb == u"--version" && args_.size() == 1) {
      constexpr std::string_view kVersion = "pcf " TARROWIN_VERSION "\n";
      console_.Out(kVersion.data(), kVersion.size());
      return 0;
    }
    return Usage();
  }

 private:
  int Usage() {
    console_.Error("pcf: " + std::string(kUsage));
    return 1;
  }

  // Always returns 1, so callers can return its result as the exit code.
  int Fail(std::string_view subject, std::string_view what) {
    console_.Error("pcf: " + std::string(subject) + ": " + std::string(what));
    return 1;
  }

  // The options value is passed through unchanged; Test passes 1 on its second open.
  bool OpenArchive(CPackArchive& archive, const std::u16string& path, std::uint16_t options) {
    if (archive.OpenArchive(path.c_str(), options)) return true;
    Fail(Utf8(path), DescribeOpenError(archive.OpenError()));
    return false;
  }

  // Options and inputs may be mixed in any order, and a repeated option overrides the earlier one.
  // Example: "create a.pcf --compress lzss x" leaves compression 0x0060 and inputs {x}.
  int Create() {
    if (args_.size() < 2) return Usage();
    const std::u16string& archive = args_[1];
    PackFlags compression = 0;
    std::optional<PackFlags> cipher;
    std::optional<PackFlags> mode;
    bool encrypt_directory = false;
    PackWriterOptions options;
    fs::path base = u".";
    std::vector<std::u16string> inputs;
    for (std::size_t i = 2; i < args_.size(); ++i) {
      const std::u16string& arg = args_[i];
      // Advances i past the value so it is not taken as an input; at the last argument it returns
      // nullopt and every caller reports the value as missing.
      auto value = [&]() -> std::optional<std::u16string> {
        if (i + 1 >= args_.size()) return std::nullopt;
        return args_[++i];
      };
      std::optional<std::u16string> v;
      if (arg == u"--compress") {
        v = value();
        const auto flags = v ? Lookup(kCompressions, *v) : std::nullopt;
        if (!flags) return Fail(Utf8(archive), "unknown --compress choice");
        compression = *flags;
      } else if (arg == u"--cipher") {
        v = value();
        cipher = v ? Lookup(kCiphers, *v) : std::nullopt;
        if (!cipher) return Fail(Utf8(archive), "unknown --cipher choice");
      } else if (arg == u"--mode") {
        v = value();
        mode = v ? Lookup(kModes, *v) : std::nullopt;
        if (!mode) return Fail(Utf8(archive), "unknown --mode choice");
      } else if (arg == u"--encrypt-directory") {
        encrypt_directory = true;
      } else if (arg == u"--digest") {
        options.digest = true;
      } else if (arg == u"--volume-size") {
        v = value();
        if (!v || !ParseSize(*v, &options.volume_size) || options.volume_size == 0) {
          return Fail(Utf8(archive), "--volume-size needs a number of bytes");
        }
      } else if (arg == u"-C") {
        v = value();
        if (!v) return Fail(Utf8(archive), "-C needs a folder");
        base = fs::path(*v);
      } else if (arg.starts_with(u"-") && arg.size() > 1) {
        return Fail(Utf8(archive), "unknown option " + Utf8(arg));
      } else {
        inputs.push_back(arg);
      }
    }
    if (cipher.has_value() != mode.has_value()) {
      return Fail(Utf8(archive), "--cipher and --mode go together");
    }
    if (encrypt_directory && !cipher) {
      return Fail(Utf8(archive), "--encrypt-directory needs --cipher and --mode");
    }
    if (inputs.empty()) return Fail(Utf8(archive), "no files to pack");
    // Each file gets the compression and, when a cipher was given, the cipher and mode; the
    // directory always gets the compression but the encryption only with --encrypt-directory.
    const PackFlags encryption = cipher ? *cipher | *mode : 0;
    options.directory_flags = compression | (encrypt_directory ? encryption : 0);

    std::vector<PackWriterFile> files;
    for (const std::u16string& input : inputs) {
      // Collect prints its own message on failure, so only the exit code is returned here.
      if (!Collect(base, fs::path(input), compression | encryption, &files)) return 1;
    }
    PackImage image;
    std::string error;
    // The archive is written only when the image was built; either step's error text is reported
    // against the archive name.
    if (!BuildPackImage(std::move(files), options, &image, &error) ||
        !WritePackImage(image, fs::path(archive), &error)) {
      return Fail(Utf8(archive), error);
    }
    return 0;
  }

  // Digits only, one to nineteen of them: nineteen nines is below 2^64, so the value cannot
  // overflow. There is no sign or unit suffix, and "0" parses but Create rejects it.
  static bool ParseSize(const std::u16string& text, std::uint64_t* out) {
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t value = 0;
    for (const char16_t c : text) {
      if (c < u'0' || c > u'9') return false;
      value = value * 10 + (c - u'0');
    }
    *out = value;
    return true;
  }

  // Adds the file, or every file under the folder, named relative to `base`.
  bool Collect(const fs::path& base, const fs::path& input, PackFlags flags,
               std::vector<PackWriterFile>* files) {
    // Normalising first turns "a/../.." into ".." so it is refused, while "a/../b" becomes "b";
    // absolute paths and paths with a root name such as "C:x" are refused too.
    const fs::path relative = input.lexically_normal();
    if (relative.is_absolute() || relative.has_root_name() ||
        (!relative.empty() && *relative.begin() == "..")) {
      Fail(PathText(input), "not a path inside " + PathText(base));
      return false;
    }
    const fs::path full = base / relative;
    std::error_code error;
    // The first error while walking the folder aborts the whole command. Sorting makes the order
    // of entries independent of the order the file system lists them in.
    if (fs::is_directory(full, error)) {
      std::vector<fs::path> found;
      for (fs::recursive_directory_iterator it(full, error), end; !error && it != end;
           it.increment(error)) {
        if (it->is_regular_file(error)) found.push_back(it->path());
      }
      if (error) {
        Fail(PathText(full), error.message());
        return false;
      }
      std::sort(found.begin(), found.end());
      for (const fs::path& path : found) {
        // Example: with -C src and input docs, the file src/docs/a/b.txt is named docs/a/b.txt.
        const fs::path name = (relative / path.lexically_relative(full)).lexically_normal();
        if (!AddFile(path, name, flags, files)) return false;
      }
      return true;
    }
    // Anything that is not a folder, including a path that cannot be examined, is treated as one
    // file; a missing file fails in AddFile.
    return AddFile(full, relative, flags, files);
  }

  bool AddFile(const fs::path& path, const fs::path& name, PackFlags flags,
               std::vector<PackWriterFile>* files) {
    PackWriterFile file;
    // Stored with "/" between folders, in UTF-8.
    file.name = Utf8(name.generic_u16string());
    file.flags = flags;
    std::error_code error;
    // The size is taken before reading; a short read or bytes beyond it mean the file changed in
    // between, and it is refused rather than packed partly.
    const std::uintmax_t size = fs::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in) {
      Fail(PathText(path), "cannot read the file");
      return false;
    }
    file.data.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(file.data.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size || in.peek() != EOF) {
      Fail(PathText(path), "changed while it was read");
      return false;
    }
    files->push_back(std::move(file));
    return true;
  }

  // One line per entry: shown name, then tab-separated size, stored size and flags as eight hex
  // digits, e.g. "a.txt\t10\t7\t0x00000060".
  int List(const std::u16string& path) {
    CPackArchive archive;
    if (!OpenArchive(archive, path, 0)) return 1;
    for (std::uint32_t i = 0; i < archive.EntryCount(); ++i) {
      const PackEntry& entry = *archive.Entry(i);
      char numbers[96];
      const int length =
          std::snprintf(numbers, sizeof numbers, "\t%" PRIu64 "\t%" PRIu64 "\t0x%08" PRIx32 "\n",
                        entry.size, entry.stored_size, entry.flags);
      const std::string name = Shown(entry.Name());
      if (!console_.Out(name.data(), name.size()) ||
          !console_.Out(numbers, static_cast<std::size_t>(length))) {
        return Fail(Utf8(path), "cannot write the list");
      }
    }
    return 0;
  }

  std::optional<std::uint32_t> Find(CPackArchive& archive, const std::u16string& path,
                                    const std::u16string& name) {
    std::uint32_t index = 0;
    if (archive.FindEntry(name.c_str(), &index)) return index;
    Fail(Utf8(path), "no entry " + Utf8(name));
    return std::nullopt;
  }

  // Tells an archive whose header carries kPackNotReadable apart from an entry that failed to
  // decode.
  std::string EntryFailure(const CPackArchive& archive, std::uint32_t index) {
    const std::string name = Shown(archive.Entry(index)->Name());
    if ((archive.Header().flags & kPackNotReadable) != 0) {
      return "entry " + name + ": the archive marks its entries as not to be read";
    }
    return "entry " + name + " cannot be decoded (damaged, truncated or another password)";
  }

  // Decoded bytes go straight to standard output, so on a decode or write failure the message on
  // standard error follows whatever was already written.
  int Cat(const std::u16string& path, const std::u16string& name) {
    CPackArchive archive;
    if (!OpenArchive(archive, path, 0)) return 1;
    const std::optional<std::uint32_t> index = Find(archive, path, name);
    if (!index) return 1;
    CConsoleSink sink(console_);
    if (!archive.ExtractTo(*index, sink)) return Fail(Utf8(path), EntryFailure(archive, *index));
    return 0;
  }

  // On success the content is copied in 64 KiB pieces until a read returns no bytes; the refusal
  // text is built only when the stream reports one.
  int Open(const std::u16string& path) {
    CFileStream stream;
    if (!stream.Open(path.c_str(), kGenericRead, kFileShareRead, kOpenExisting)) {
      if (const PackEntryRefusal* refused = stream.LastPackRefusal()) {
        // Shown as the archive stores it, with "/" between folders.
        std::u16string stored = refused->entry;
        std::replace(stored.begin(), stored.end(), u'\\', u'/');
        return Fail(Utf8(path), "entry " + Shown(Utf8(stored)) + " of " + Utf8(refused->archive) +
                                    " declares " + std::to_string(refused->size) +
                                    " bytes, more than the limit of " +
                                    std::to_string(kMaxLookupEntrySize) + " bytes (" +
                                    std::to_string(kMaxLookupEntrySize >> 20) +
                                    " MiB) for a file opened through an archive");
      }
      return Fail(Utf8(path), "not on disk and in no archive of its parent folders");
    }
    std::vector<std::uint8_t> piece(65536);
    while (true) {
      std::uint32_t got = 0;
      if (!stream.Read(piece.data(), static_cast<std::uint32_t>(piece.size()), &got)) {
        return Fail(Utf8(path), "read error");
      }
      if (got == 0) return 0;
      if (!console_.Out(piece.data(), got)) return Fail(Utf8(path), "cannot write the content");
    }
  }

  // The output folder is made absolute first, so messages and the archive both use the same full
  // path. Each name is checked before anything is written; at the first failure the message is
  // built, RemoveExtracted is called for that entry and the command stops, leaving earlier entries
  // in place.
  int Extract(const std::u16string& path, const std::u16string& directory) {
    CPackArchive archive;
    if (!OpenArchive(archive, path, 0)) return 1;
    std::error_code error;
    const fs::path output = fs::absolute(fs::path(directory), error);
    if (error) return Fail(Utf8(directory), error.message());
    archive.SetOutputDirectory(output.u16string());
    for (std::uint32_t i = 0; i < archive.EntryCount(); ++i) {
      const PackNameProblem problem = CheckPackName(archive.Entry(i)->Name());
      if (problem != PackNameProblem::kNone || !archive.ExtractToDisk(i)) {
        const std::string why = ExtractFailure(archive, i, problem, output);
        archive.RemoveExtracted(i, true);
        return Fail(Utf8(path), why);
      }
    }
    return 0;
  }

  // A name problem takes precedence over the extraction error; kNone and kCannotDecode fall back
  // to the decode message.
  std::string ExtractFailure(const CPackArchive& archive, std::uint32_t index,
                             PackNameProblem problem, const fs::path& output) {
    const std::string entry = "entry " + Shown(archive.Entry(index)->Name());
    if (problem == PackNameProblem::kLeavesFolder) {
      return entry + " would be written outside " + PathText(output);
    }
    if (problem == PackNameProblem::kNotPortable) {
      return entry + " has a name that Windows cannot hold (a device name such as CON or " +
             "COM1, a trailing dot or space, or a character it refuses)";
    }
    switch (archive.ExtractError()) {
      case PackExtractError::kLinkInTheWay:
        return entry + ": a symbolic link, junction or other non-folder stands in its way inside " +
               PathText(output) + "; nothing is written through it";
      case PackExtractError::kCannotWrite:
      case PackExtractError::kUnsafeName:
        return entry + " cannot be written under " + PathText(output);
      case PackExtractError::kNone:
      case PackExtractError::kCannotDecode:
        break;
    }
    return EntryFailure(archive, index);
  }

  // A digest of all zero bytes counts as none; otherwise the archive is opened again with options
  // 1, and only then does the summary claim the digest matches. Every entry is decoded into the
  // discard sink and the first failure ends the test.
  int Test(const std::u16string& path) {
    CPackArchive archive;
    if (!OpenArchive(archive, path, 0)) return 1;
    const PackDigestBytes& digest = archive.Header().directory_digest;
    const bool has_digest =
        std::any_of(digest.begin(), digest.end(), [](std::uint8_t b) { return b != 0; });
    if (has_digest && !OpenArchive(archive, path, 1)) return 1;
    for (std::uint32_t i = 0; i < archive.EntryCount(); ++i) {
      CDiscardSink sink;
      if (!archive.ExtractTo(i, sink)) return Fail(Utf8(path), EntryFailure(archive, i));
    }
    const std::string line = Utf8(path) + ": " + std::to_string(archive.EntryCount()) +
                             " entries intact" + (has_digest ? ", directory digest matches" : "") +
                             "\n";
    // The summary goes to standard output and exits 0 whatever the write returns.
    console_.Out(line.data(), line.size());
    return 0;
  }

  const std::vector<std::u16string>& args_;
  IPcfConsole& console_;
};

}  // namespace

// Exceptions derived from std::exception, such as failed allocations or filesystem errors, become
// one "pcf:" line on standard error and exit code 1.
int RunPcf(const std::vector<std::u16string>& args, IPcfConsole& console) {
  try {
    return CCommand(args, console).Run();
  } catch (const std::exception& e) {
    console.Error(std::string("pcf: ") + e.what());
    return 1;
  }
}

}  // namespace tarrowin
