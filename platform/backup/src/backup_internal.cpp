/*
 * Keeps each record as one JSON file named by its number and gives the library one way to read,
 * write, list and delete them. Failed reads give a null value or nullopt, while writes pass
 * through may_write, then make_folder, then a rewrite whose commit comes last. Numbering rests on
 * record_ids, whose highest entry decides the next free id.
 */
#include "backup_internal.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <json/reader.h>
#include <json/writer.h>

#include "call_journal/call_journal.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexoos/privilege.hpp"

namespace VEXO::Backup::internal {

int enter(const char *name, std::initializer_list<std::string_view> args)
{
	return vexo::platform::journal_enter(kRoot, name, args);
}

std::string record_path(const char *folder, int id)
{
	return std::string(folder) + "/" + std::to_string(id) + ".json";
}

Json::Value read_json(const std::string &path)
{
	std::string text;
	if (!vexo::read_file(path.c_str(), text))
		return Json::Value();
	Json::CharReaderBuilder builder;
	std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
	Json::Value value;
	if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr))
		return Json::Value();
	return value;
}

std::optional<Json::Value> read_record(const std::string &path)
{
	Json::Value value = read_json(path);
	if (!value.isObject())
		return std::nullopt;
	return value;
}

bool make_folder(const std::string &folder)
{
	// The root comes first because mkdir creates just the last part of a path; a folder that
	// already exists counts as success.
	return (::mkdir(kRoot, 0755) == 0 || errno == EEXIST) && (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
}

bool write_json(const std::string &folder, const std::string &path, const Json::Value &value)
{
	if (!may_write() || !make_folder(folder))
		return false;
	Json::StreamWriterBuilder builder;
	builder["indentation"] = "\t";
	vexo::Rewrite rw;
	return rw.begin(path.c_str()) && rw.write(Json::writeString(builder, value) + "\n") &&
	       rw.commit(::geteuid(), ::getegid(), 0600);
}

int store_record(const char *folder, int id, Json::Value record)
{
	if (!may_write())
		return 0;
	// With records 1, 2 and 5 the next id is 6: the highest plus one, so gaps are not filled.
	if (id < 1) {
		const std::list<int> ids = record_ids(folder);
		id = ids.empty() ? 1 : ids.back() + 1;
	}
	record["id"] = id;
	return write_json(folder, record_path(folder, id), record) ? id : 0;
}

bool remove_record(const char *folder, int id)
{
	return may_write() && id >= 1 && ::unlink(record_path(folder, id).c_str()) == 0;
}

std::list<int> record_ids(const char *folder)
{
	std::list<int> ids;
	std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder), &::closedir);
	if (!dir)
		return ids;
	while (const dirent *e = ::readdir(dir.get())) {
		char *end = nullptr;
		// strtol stops at the first non-digit, so "12.json" gives 12 with ".json" left over, while
		// "12.json.tmp" and "0.json" are passed over.
		const long id = std::strtol(e->d_name, &end, 10);
		if (end != e->d_name && id > 0 && id <= 0x7fffffff && std::string_view(end) == ".json")
			ids.push_back(static_cast<int>(id));
	}
	// readdir gives no order, and store_record takes the last entry as the highest.
	ids.sort();
	return ids;
}

bool may_write()
{
	return ProcessPrivilege::ActingUid() == 0;
}

} // namespace VEXO::Backup::internal
