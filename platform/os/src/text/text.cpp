#include "text/text.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

namespace vexo::os {

bool plain_text(const char *text)
{
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
		if (*p < 0x20 || *p == 0x7f)
			return false;
	return true;
}

Row split_fields(const std::string &line, char sep)
{
	Row out;
	for (std::size_t at = 0;;) {
		const std::size_t end = line.find(sep, at);
		out.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
		if (end == std::string::npos)
			return out;
		at = end + 1;
	}
}

bool load_rows(const char *path, std::vector<Row> &rows)
{
	rows.clear();
	std::string text;
	if (!vexo::read_file(path, text)) {
		if (errno == ENOENT)
			return true;
		VERR(VLIBC_ERR_READ);
		return false;
	}
	for (const std::string &line : vexo::split_lines(text))
		rows.push_back(split_fields(line, '\t'));
	return true;
}

bool save_rows(const char *path, const std::vector<Row> &rows)
{
	const std::string file(path);
	::mkdir(file.substr(0, file.rfind('/')).c_str(), 0755);
	std::string text;
	for (const Row &row : rows) {
		for (std::size_t i = 0; i < row.size(); i++)
			text += (i ? "\t" : "") + row[i];
		text += '\n';
	}
	vexo::Rewrite out;
	if (!out.begin(path) || !out.write(text) || !out.commit(::getuid(), ::getgid(), 0644)) {
		VERR(out.error());
		return false;
	}
	return true;
}

} // namespace vexo::os
