// Shared internals of the service port file readers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vexo/guard.hpp"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexosdk/service_port.h"

namespace vexo::service {

// Owns what a C release function frees.
template <auto Release> struct Releaser {
	template <class T> void operator()(T *p) const noexcept { Release(p); }
};
using FreeDeleter = Releaser<std::free>;
using PortsPtr = std::unique_ptr<VEXO_SERVICE_CONF_PORT, Releaser<VEXOServiceConfPortsFree>>;
using SectionPtr = std::unique_ptr<VEXO_SERVICE_CONF_SECTION, Releaser<VEXOServiceConfSectionFree>>;
using HashPtr = std::unique_ptr<VLIBSZHASH, Releaser<VLIBCSzHashFree>>;
using ListPtr = std::unique_ptr<VLIBSZLIST, Releaser<VLIBCSzListFree>>;

// The names in the folder, in alphabetical order ("." and ".." left out); false when it cannot
// be listed (0x2A00).
bool sorted_entries(const char *dir, std::vector<std::string> &names);

// An empty hash or list for the core's readers, which fill the caller's; out of memory throws.
HashPtr new_hash();
ListPtr new_list();

// Runs call(&p) on the pointer the owner holds, as the core's readers want it (they may move
// the block), and gives the owner back what they leave, also when the call throws.
template <class Ptr, class Call> auto fill(Ptr &owner, Call &&call)
{
	auto *held = owner.release();
	using Raw = decltype(held);
	struct Back {
		Ptr &to;
		Raw &from;
		~Back() { to.reset(from); }
	} back{owner, held};
	return vexo::across([&] { return call(&held); });
}

// The text with spaces, tabs, CR and LF trimmed from both ends.
std::string trimmed(const std::string &text);

// Copies text into the fixed field of size bytes, cut to fit.
void copy_field(char *field, size_t size, const std::string &text);
template <size_t N> void copy_field(char (&field)[N], const std::string &text)
{
	copy_field(field, N, text);
}

// Splits "section:key" at its first ":" into two trimmed fields.
template <size_t S, size_t K> void split_ui_ref(const char *ref, char (&section)[S], char (&key)[K])
{
	const std::string text = ref ? ref : "";
	const size_t colon = text.find(':');
	copy_field(section, trimmed(text.substr(0, colon)));
	copy_field(key, colon == std::string::npos ? std::string() : trimmed(text.substr(colon + 1)));
}

// The words of the text between spaces, tabs and commas (empty ones left out).
std::vector<std::string> split_words(const char *text);

// The next line of the file without its newline; false at the end.
bool read_line(FILE *f, std::string &line);

// Pushes at the head of *conflicts an entry (direction 0, protocol 3) for every port of the
// requested words that the port text ("n" or "a-b" entries separated by ",") also holds. 1 when
// one was found, 0 when none, -1 for a bad request word or text entry.
int push_overlaps(const std::vector<std::string> &request, const char *text, VEXO_SERVICE_CONF_PORT **conflicts);

// ---- the writers ----

// Where a helper's log lines and error state point: the public function it serves.
struct At {
	const char *file;
	int line;
};
#define VEXO_SERVICE_AT (vexo::service::At{VEXO_SRC_FILE, __LINE__})

// The request's fields within their ranges, its file a plain name in the folder, its section a
// name that cannot break a section header.
bool request_valid(const VEXO_SERVICE_CONF_REQUEST *request, At at);
// "<folder of the location>/<file>".
std::string request_path(const VEXO_SERVICE_CONF_REQUEST *request);
// The list as "ports/protocols" and its two halves; false when it cannot be rendered.
struct PortSpec {
	std::string ports, protocols, spec;
};
bool render(const VEXO_SERVICE_CONF_PORT *list, PortSpec &out);
// VLIBIsPortConflict for the request's section with its flags as the mask; false (logged) on a
// conflict or an error.
bool no_conflict(const VEXO_SERVICE_CONF_REQUEST *request, const PortSpec &ports, At at);
// The firewall check, the router rules and the restart of a write, once the file is written.
// false when the write as a whole fails.
bool after_write(const VEXO_SERVICE_CONF_REQUEST *request, const PortSpec &ports, At at);

// Backup of what a request changes: each path to "<path>.tmp.<pid>", back, or the copies
// removed. Logged at the caller's file and line.
enum class BackupStep { kBackup, kRestore, kBackupRemove };
bool backup_step(const VEXO_SERVICE_CONF_REQUEST *request, BackupStep step, At at);

// A settings value that reads "yes" in any case, surrounding spaces allowed.
bool is_yes(const char *value);

} // namespace vexo::service
