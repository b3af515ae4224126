// Folders with a "checksum.vexo" list in a sandbox, for the tests of the folder verification
// and of what stands on it: the files are laid and their entry lines computed (CRC and size as
// "cksum -o 3" prints them, the offset code, the sample's byte sum).
#pragma once

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testkit/crc32.hpp"
#include "testkit/sandbox.hpp"
#include "vexocore/checksum.h"

namespace testkit {

// "/usr/bin/cksum" in the sandbox runs the stand-in (a fake, so its calls are recorded).
inline FakeProgram &fake_cksum(Sandbox &sb)
{
	return sb.fake("/usr/bin/cksum").script("exec '" + cksum_program() + "' \"$@\"\n");
}

class ChecksumList {
public:
	ChecksumList(Sandbox &sb, std::string dir) : sb_(sb), dir_(std::move(dir)) {}

	// A regular file whose sample starts at offset (moved back 4 bytes from the last 3). A
	// negative offset is written as the offset code itself (a sample anywhere), with the sum of
	// the first bytes: only a file of equal bytes passes it.
	ChecksumList &file(const std::string &name, const std::string &content, int64_t offset = 0)
	{
		sb_.file(dir_ + "/" + name, content);
		if (content.empty())
			return entry("0", 0, name, VEXO_CKSUM_OFFSET_EMPTY, VEXO_CKSUM_SUM_EMPTY);
		return entry(std::to_string(crc32::of(content)), static_cast<int64_t>(content.size()), name, offset,
			     sample(content, 0, offset));
	}

	// A sparse file of size bytes: a hole, then tail.
	ChecksumList &sparse(const std::string &name, int64_t size, const std::string &tail, int64_t offset)
	{
		const std::string path = sb_.host(dir_ + "/" + name);
		sb_.file(dir_ + "/" + name, "");
		const int64_t hole = size - static_cast<int64_t>(tail.size());
		int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
		if (fd < 0 || ::pwrite(fd, tail.data(), tail.size(), hole) != static_cast<ssize_t>(tail.size()))
			throw std::runtime_error("cannot write " + path);
		::close(fd);
		const uint32_t reg = crc32::update(crc32::zeros(crc32::kStart, static_cast<uint64_t>(hole)), tail.data(),
						   tail.size());
		return entry(std::to_string(crc32::finish(reg)), size, name, offset, sample(tail, hole, offset));
	}

	ChecksumList &symlink(const std::string &target, const std::string &name)
	{
		sb_.symlink(target, dir_ + "/" + name);
		const int64_t len = static_cast<int64_t>(target.size());
		return entry("0", len, name, VEXO_CKSUM_OFFSET_SYMLINK, VEXO_CKSUM_SUM_SYMLINK);
	}

	ChecksumList &fifo(const std::string &name)
	{
		sb_.dir(dir_);
		if (::mkfifo(sb_.host(dir_ + "/" + name).c_str(), 0644) != 0)
			throw std::runtime_error("mkfifo " + name);
		return entry("0", 0, name, VEXO_CKSUM_OFFSET_FIFO, VEXO_CKSUM_SUM_FIFO);
	}

	// An entry line with these fields (offset as in file()); it counts in the totals.
	ChecksumList &entry(const std::string &crc, int64_t size, const std::string &name, int64_t offset, int64_t sum)
	{
		const int64_t code = offset < 0 ? offset : size + offset;
		text_ += crc + " " + std::to_string(size) + " " + name + " " + std::to_string(code) + " " +
			 std::to_string(sum) + "\n";
		sizes_ += size;
		codes_ += code;
		sums_ += sum;
		return *this;
	}

	// A line as given.
	ChecksumList &line(const std::string &text)
	{
		text_ += text + "\n";
		return *this;
	}

	// The trailer with the totals so far.
	ChecksumList &trailer()
	{
		return line("# Vexocksum " + std::to_string(sizes_) + " " + std::to_string(codes_) + " " +
			    std::to_string(sums_));
	}

	const std::string &text() const { return text_; }

	// Writes the list into the folder.
	void write() const { sb_.file(dir_ + "/checksum.vexo", text_); }

private:
	// The byte sum of the sample at offset of a file whose bytes from start on are data (zeros
	// before). A sample never starts in the last 3 bytes.
	static int64_t sample(const std::string &data, int64_t start, int64_t offset)
	{
		const int64_t size = start + static_cast<int64_t>(data.size());
		int64_t off = std::max<int64_t>(offset, 0);
		if (off > size - 4)
			off = std::max<int64_t>(0, off - 4);
		int64_t sum = 0;
		for (int64_t i = off; i < std::min(off + 4, size); i++)
			sum += i < start ? 0 : static_cast<unsigned char>(data[static_cast<size_t>(i - start)]);
		return sum;
	}

	Sandbox &sb_;
	std::string dir_;
	std::string text_;
	int64_t sizes_ = 0, codes_ = 0, sums_ = 0;
};

} // namespace testkit
