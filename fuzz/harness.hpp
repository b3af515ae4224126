// What the fuzz harnesses share: the entry point's declaration, a reader that splits an input into
// fields, and one scratch folder per process for harnesses that work on files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fuzz {

// A property that must hold: when it does not, the input is a finding.
#define FUZZ_CHECK(cond)                                                                           \
	do {                                                                                       \
		if (!(cond)) {                                                                     \
			std::fprintf(stderr, "%s:%d: does not hold: %s\n", __FILE__, __LINE__, #cond); \
			std::abort();                                                              \
		}                                                                                  \
	} while (0)

// Takes fields off the front of an input: a byte, or text up to a separator byte.
class Input {
public:
	Input(const uint8_t *data, size_t size) : rest_(reinterpret_cast<const char *>(data), size) {}

	uint8_t byte()
	{
		if (rest_.empty())
			return 0;
		uint8_t b = static_cast<uint8_t>(rest_.front());
		rest_.remove_prefix(1);
		return b;
	}
	// The text before the next sep (all of the rest when there is none), without NUL bytes.
	std::string field(char sep = '\x01')
	{
		size_t end = rest_.find(sep);
		std::string f(rest_.substr(0, end));
		rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
		std::erase(f, '\0');
		return f;
	}
	std::string_view rest() const { return rest_; }

private:
	std::string_view rest_;
};

// A folder of this process's own under $VEXO_SCRATCH (else $TMPDIR, else the current folder),
// made on first use.
const std::string &scratch();

// Writes content to path, replacing it; aborts on failure (the harness cannot go on).
void put_file(const std::string &path, std::string_view content);
// The whole file; aborts when it cannot be read.
std::string get_file(const std::string &path);

} // namespace fuzz
