#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexocore/szlist.h"

namespace {

const char *skip_blanks(const char *p)
{
	while (*p == ' ' || *p == '\t')
		p++;
	return p;
}

// The name is the rest of the line, cut to what the record holds (the kernel's names have at
// most 15 bytes, but the status file escapes some characters).
bool parse_name(const char *v, VLIBPROCINFO *info)
{
	v = skip_blanks(v);
	const size_t len = std::strcspn(v, "\n");
	if (len == 0)
		return false;
	const size_t keep = len < sizeof info->szName - 1 ? len : sizeof info->szName - 1;
	std::memcpy(info->szName, v, keep);
	info->szName[keep] = '\0';
	return true;
}

bool parse_state(const char *v, VLIBPROCINFO *info)
{
	return std::sscanf(v, " %c", &info->state) == 1;
}

bool parse_ppid(const char *v, VLIBPROCINFO *info)
{
	return std::sscanf(v, "%d", &info->ppid) == 1;
}

// "real effective saved file-system": the first two count.
bool parse_uid(const char *v, VLIBPROCINFO *info)
{
	return std::sscanf(v, "%d %d", &info->ruid, &info->euid) == 2;
}

bool parse_gid(const char *v, VLIBPROCINFO *info)
{
	return std::sscanf(v, "%d %d", &info->rgid, &info->egid) == 2;
}

// The fields are found by their labels: kernels differ in which lines they print and in what
// order.
const struct Field {
	const char *label;
	const char *what;
	bool (*parse)(const char *value, VLIBPROCINFO *info);
} kFields[] = {
	{"Name:", "Name", parse_name},  {"State:", "State", parse_state}, {"PPid:", "PPid", parse_ppid},
	{"Uid:", "Uid", parse_uid},     {"Gid:", "Gid", parse_gid},
};

// The first line that starts with label: an item of the list that begins a line (a line
// longer than a list item continues in the next one).
const char *find_line(const VLIBSZLIST *lines, const char *label)
{
	bool at_start = true;
	for (int i = 0; i < lines->nItem; i++) {
		const char *item = VLIBCSzListGet(lines, i);
		if (at_start && std::strncmp(item, label, std::strlen(label)) == 0)
			return item;
		const size_t len = std::strlen(item);
		at_start = len > 0 && item[len - 1] == '\n';
	}
	return nullptr;
}

struct ListFree {
	void operator()(VLIBSZLIST *p) const { VLIBCSzListFree(p); }
};

} // namespace

extern "C" int VLIBCProcGetByPid(pid_t pid, VLIBPROCINFO **ppInfo)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(0 < pid && NULL != ppInfo, -1);
		vexo::UniqueMalloc<VLIBPROCINFO> info(static_cast<VLIBPROCINFO *>(std::calloc(1, sizeof(VLIBPROCINFO))));
		std::unique_ptr<VLIBSZLIST, ListFree> lines(VLIBCSzListAlloc(2048));
		if (!info || !lines) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		char path[64];
		std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
		VLIBSZLIST *raw = lines.release();
		const int rc = VLIBCFileReadLines(path, &raw);
		lines.reset(raw);
		if (rc < 0)
			return -1;

		info->pid = static_cast<int>(pid);
		for (const Field &f : kFields) {
			const char *line = find_line(lines.get(), f.label);
			if (!line) {
				VERR(VLIBC_ERR_PROCESS);
				return -1;
			}
			if (!f.parse(line + std::strlen(f.label), info.get())) {
				VERR(VLIBC_ERR_PROCESS);
				VLOG_ERR("Fail to parse %s from %s" VERR_FMT, f.what, line, VERR_ARGS);
				return -1;
			}
		}
		*ppInfo = info.release();
		return 0;
	});
}
