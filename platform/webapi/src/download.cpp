#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "webapi/webapi.hpp"

namespace VEXO {

APIDownload::APIDownload() = default;
APIDownload::~APIDownload() = default;

void APIDownload::SetHeader(const std::string &name, const std::string &value)
{
	headers_.emplace_back(name, value);
}

void APIDownload::SetMimeType(const std::string &type)
{
	mime_ = type;
}

void APIDownload::SetXSendFileDisabled()
{
	xsendfile_ = false;
}

// "name: value" lines and a blank line, then the body. Handed over by path, the body stays
// with the web server and the "X-Sendfile" header names the file instead.
bool APIDownload::Output(const std::string &path)
{
	vexo::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
	if (!fd)
		return false;
	std::string head;
	if (!mime_.empty())
		head += "Content-Type: " + mime_ + "\n";
	for (const auto &[name, value] : headers_)
		head += name + ": " + value + "\n";
	if (xsendfile_)
		head += "X-Sendfile: " + path + "\n";
	head += "\n";
	if (!vexo::write_all(STDOUT_FILENO, head.data(), head.size()))
		return false;
	if (xsendfile_)
		return true;
	char buf[65536];
	for (;;) {
		const ssize_t n = ::read(fd.get(), buf, sizeof buf);
		if (n == 0)
			return true;
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		if (!vexo::write_all(STDOUT_FILENO, buf, static_cast<std::size_t>(n)))
			return false;
	}
}

} // namespace VEXO
