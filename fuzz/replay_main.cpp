// Runs the harness once on each file given, or on each file of each folder given: the seed corpora
// replayed as a test, where no fuzzing engine is linked.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.hpp"

int main(int argc, char **argv)
{
	namespace fs = std::filesystem;
	std::vector<fs::path> inputs;
	for (int i = 1; i < argc; i++) {
		if (fs::is_directory(argv[i])) {
			for (auto &e : fs::directory_iterator(argv[i]))
				if (e.is_regular_file())
					inputs.push_back(e.path());
		} else {
			inputs.push_back(argv[i]);
		}
	}
	std::sort(inputs.begin(), inputs.end());
	if (inputs.empty()) {
		std::fprintf(stderr, "no inputs\n");
		return 2;
	}
	for (auto &p : inputs) {
		std::ifstream in(p, std::ios::binary);
		if (!in) {
			std::fprintf(stderr, "cannot read %s\n", p.c_str());
			return 2;
		}
		const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.data()), data.size());
	}
	std::printf("%zu inputs replayed\n", inputs.size());
	return 0;
}
