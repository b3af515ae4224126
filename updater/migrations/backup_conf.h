// What the sources that bring the older backup application's settings up to date share: the
// scratch records they build, the task files they walk, the buffer sizes of the values they
// convert, and the converters of one section of each destination kind.
#pragma once

#include <cstdlib>
#include <memory>

#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexosdk/lunbkp.h"

namespace updt::backup {

constexpr int kUserSize = 1024;
constexpr int kDecodedSize = 4096;
constexpr int kEscapedSize = 8190;
constexpr int kApplianceNameSize = 80;
constexpr int kEpochSize = 32;

struct HashFree {
	void operator()(VLIBSZHASH *h) const { VLIBCSzHashFree(h); }
};
struct ListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};
using Hash = std::unique_ptr<VLIBSZHASH, HashFree>;
using List = std::unique_ptr<VLIBSZLIST, ListFree>;

// A scratch hash or list; logged and recorded as out of memory when it cannot be had.
Hash NewHash();
List NewList();

// The heap buffer SetQuotedValue and the list converters fill, freed at the end.
struct HeapText {
	char *text = nullptr;
	int size = 0;
	HeapText() = default;
	HeapText(const HeapText &) = delete;
	HeapText &operator=(const HeapText &) = delete;
	~HeapText() { std::free(text); }
};

inline const char *Get(const VLIBSZHASH *h, const char *key)
{
	return VLIBCSzHashGetValue(h, key);
}

inline bool Empty(const char *value)
{
	return value == nullptr || *value == '\0';
}

constexpr char kLocalConf[] = "/etc/vexolocalbkp.conf";
constexpr char kNetConf[] = "/etc/vexonetbkp.conf";
constexpr char kS3Conf[] = "/etc/vexonetbkps3.conf";
// A task file's "key=value" lines.
constexpr char kQuotedFormat[] = "\t%s=\"%s\"\n";

// The task files in the order they are walked, with the program and option that run a task of
// theirs and the kind of their tasks (the LUN file holds kinds 3 and 4).
struct TaskFile {
	const char *path;
	const char *program;
	const char *option;
	int kind;
};
constexpr TaskFile kTaskFiles[] = {
	{kLocalConf, "/usr/vexo/bin/vexolocalbkp", "-a", 0},
	{kNetConf, "/usr/vexo/bin/vexonetbkp", "-a", 1},
	{kS3Conf, "/usr/vexo/bin/vexonetbkps3", "--s3add", 2},
	{VEXO_LUNBKP_TASK_CONF, "/usr/vexo/bin/vexolunbkp", "--eq", 3},
};

// The section names of a task file; an empty list when it has none or does not exist. Null when
// the list cannot be had.
List TaskSections(const char *file);

// One old section of a local or an Amazon S3 destination as a repository, a task and its last
// result: 1, 0 when the section is skipped (logged), -1. The network kind's converter is
// ConvertNetBkpSection.
int ConvertLocalSection(const char *section, const VLIBSZHASH *old, VLIBSZHASH **repo, VLIBSZHASH **task,
			VLIBSZHASH **result);
int ConvertS3Section(const char *section, const VLIBSZHASH *old, VLIBSZHASH **repo, VLIBSZHASH **task,
		     VLIBSZHASH **result);

} // namespace updt::backup
