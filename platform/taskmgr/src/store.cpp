/*
 * Keeps each task's record as one JSON file. Reading lays the stored members over a fresh record,
 * so a missing member takes its default, and writing replaces the file whole through
 * vexo::Rewrite. A caller that changes a record must hold an OwnerLock from its read until its
 * write; neither function takes the lock itself.
 */
#include "store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <json/reader.h>
#include <json/writer.h>

#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"

namespace kyrtask {

namespace {

constexpr const char *kBase = "/var/lib/kyrtask";

bool make_dir(const std::string &path, mode_t mode)
{
	if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST)
		return true;
	if (errno != ENOENT)
		return false;
	// Builds the missing parents from the top down, then tries again. With no "/var/lib/kyrtask",
	// the path "/var/lib/kyrtask/@system" first fails with ENOENT, the call for its parent makes
	// that with 0755, and the second mkdir makes the owner's folder with the caller's mode.
	const auto slash = path.rfind('/');
	return slash != 0 && slash != std::string::npos && make_dir(path.substr(0, slash), 0755) &&
	       (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST);
}

} // namespace

bool valid_name(const std::string &text)
{
	return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos &&
	       text.find('\0') == std::string::npos;
}

std::string owner_dir(const std::string &owner)
{
	return std::string(kBase) + "/" + owner;
}

std::string record_path(const std::string &owner, const std::string &id)
{
	return owner_dir(owner) + "/" + id + ".json";
}

Json::Value fresh_record()
{
	Json::Value record(Json::objectValue);
	record["properties"] = Json::Value(Json::objectValue);
	record["create_pid"] = -1;
	record["finished"] = false;
	return record;
}

std::optional<Json::Value> read_record(const std::string &path)
{
	std::string text;
	if (!vexo::read_file(path.c_str(), text))
		return std::nullopt;
	Json::Value record = fresh_record();
	Json::CharReaderBuilder builder;
	std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
	Json::Value stored;
	if (!text.empty() && reader->parse(text.data(), text.data() + text.size(), &stored, nullptr) &&
	    stored.isObject()) {
		merge(record, stored);
	}
	return record;
}

bool write_record(const std::string &path, const Json::Value &record)
{
	Json::StreamWriterBuilder builder;
	builder["indentation"] = "";
	builder["emitUTF8"] = true;
	vexo::Rewrite out;
	return out.begin(path.c_str()) && out.write(Json::writeString(builder, record) + "\n") &&
	       out.commit(::geteuid(), ::getegid(), 0600);
}

OwnerLock::OwnerLock(const std::string &owner, bool create)
{
	const std::string dir = owner_dir(owner);
	if (create && !make_dir(dir, 0700))
		return;
	vexo::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (!fd)
		return;
	// The lock belongs to this open of the folder and goes when fd_ closes. A signal may interrupt
	// the wait, so EINTR tries again; on other errors fd_ stays empty and the lock tests false.
	while (::flock(fd.get(), LOCK_EX) != 0)
		if (errno != EINTR)
			return;
	fd_ = std::move(fd);
}

void merge(Json::Value &record, const Json::Value &changes)
{
	for (const std::string &key : changes.getMemberNames()) {
		if (key == "properties" && changes[key].isObject()) {
			Json::Value &props = record["properties"];
			if (!props.isObject())
				props = Json::Value(Json::objectValue);
			// Properties merge name by name: {"a":1} with the change {"b":2} gives both, while
			// other members are replaced outright.
			for (const std::string &name : changes[key].getMemberNames())
				props[name] = changes[key][name];
		} else {
			record[key] = changes[key];
		}
	}
}

} // namespace kyrtask
