// "VEXO.Backup.Storage.*": the places that could hold a new backup destination (local volumes,
// local shares, the buckets of an S3 account, what remote servers offer), each marked when an
// existing repository already uses it; the S3 regions, and the creation of a bucket.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "backup/repository.hpp"
#include "backup/target.hpp"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "util.h"
#include "vexocore/diag.h"
#include "vexosdk/share.h"
#include "vexosdk/volume.h"

using VEXO::Backup::OptionMap;
using VEXO::Backup::Repository;
using VEXO::Backup::TargetManager;

namespace {

constexpr int kErrShareList = 4413;
constexpr int kErrConnectSettings = 4453;
constexpr int kErrConnectMixed = 4458;

// The file-system type of read-only volumes whose shares cannot hold a backup.
constexpr int kReadOnlyFsType = VEXO_FSTYPE_HFSPLUS;

// The candidates the probe's target manager offers under key. False with error the manager's
// number, or 2 when it offered none under key, or untouched (0) without a manager.
bool target_candidates_get(const Repository &probe, const char *key, std::list<std::string> &out, int &error)
{
	const std::shared_ptr<TargetManager> manager = TargetManager::factory(probe);
	if (!manager)
		return false;
	OptionMap options;
	if (!manager->getAvailableOptions(options)) {
		error = manager->getError();
		return false;
	}
	Json::Value list;
	if (!options.optGet(key, list)) {
		error = 2;
		return false;
	}
	JsonToStrList(list, out);
	return true;
}

bool is_remote(const std::string &transfer)
{
	return transfer == Repository::SZV_TRANS_RSYNC || transfer == Repository::SZV_TRANS_RSYNC_Cairnbox ||
	       transfer == Repository::SZV_TRANS_IMAGE_REMOTE;
}

// The option as a text, false when absent, of another kind or (nonEmpty) empty.
bool option_text(const Repository &r, const char *key, std::string &out, bool nonEmpty)
{
	Json::Value v;
	if (!r.getOptions().optGet(key, v) || !v.isString())
		return false;
	out = v.asString();
	return !nonEmpty || !out.empty();
}

bool same_option(const Repository &a, const Repository &b, const char *key, bool nonEmpty)
{
	std::string x, y;
	return option_text(a, key, x, nonEmpty) && option_text(b, key, y, nonEmpty) && x == y;
}

// The existing repositories that could use a candidate of the probe's kind, listed and loaded
// once for all the candidates of one request (on the first search), in id order: each search
// then runs in memory instead of loading every repository again.
class RepositoriesOfKind {
public:
	explicit RepositoriesOfKind(const Repository &probe) : probe_(probe) {}

	// Whether one of them uses the candidate, and the first one's name.
	bool find(const std::string &candidate, std::string &name)
	{
		if (!loaded_)
			load();
		for (const Kept &k : kept_)
			if (k.used == candidate) {
				name = k.repository.getName();
				return true;
			}
		return false;
	}

private:
	struct Kept {
		Repository repository;
		std::string used; // the candidate it uses
	};

	void load()
	{
		loaded_ = true;
		std::list<int> ids;
		if (!Repository::listId(ids))
			return;
		for (int id : ids) {
			Repository r;
			std::string used;
			if (r.load(id) && uses(r, used))
				kept_.push_back({r, used});
		}
	}

	// Whether r is of the probe's kind and names a candidate, into used.
	bool uses(const Repository &r, std::string &used) const
	{
		if (r.getTargetType() != probe_.getTargetType() || r.getTransferType() != probe_.getTransferType())
			return false;
		if (is_remote(r.getTransferType()) && (!same_option(r, probe_, Repository::SZK_REMOTE_ADDR, true) ||
						       !same_option(r, probe_, Repository::SZK_REMOTE_USER, true)))
			return false;
		const std::string &type = r.getTargetType();
		const char *key = nullptr;
		if (type == Repository::SZV_TARGET_SHARE)
			key = Repository::SZK_REMOTE_SHARE;
		else if (type == Repository::SZV_TARGET_IMAGE)
			key = Repository::SZK_REMOTE_VOLUME;
		else if (type == Repository::SZV_TARGET_CLOUD || type == Repository::SZV_TARGET_CLOUD_MULTIVERSION) {
			if (!same_option(r, probe_, Repository::SZK_REMOTE_KEY, false))
				return false;
			key = Repository::SZK_REMOTE_BUCKET;
		}
		return key && option_text(r, key, used, false);
	}

	const Repository &probe_;
	bool loaded_ = false;
	std::vector<Kept> kept_;
};

// Whether an existing repository of the probe's kind uses the candidate, and its name.
bool repository_using_candidate_find(const std::string &candidate, RepositoriesOfKind &repositories,
				     std::string &name)
{
	return repositories.find(candidate, name);
}

// [candidate, 1 or 0, the name of the repository that uses it].
Json::Value candidate_row(const std::string &candidate, RepositoriesOfKind &repositories)
{
	std::string name;
	const bool used = repository_using_candidate_find(candidate, repositories, name);
	Json::Value row(Json::arrayValue);
	row.append(candidate);
	row.append(used ? 1 : 0);
	row.append(used ? name : "");
	return row;
}

Json::Value candidate_rows(const std::list<std::string> &candidates, const Repository &probe)
{
	RepositoriesOfKind repositories(probe);
	Json::Value rows(Json::arrayValue);
	for (const std::string &c : candidates)
		rows.append(candidate_row(c, repositories));
	return rows;
}

// A probe of the kind; false when the library does not know it.
bool probe_of(Repository &probe, const std::string &target, const std::string &transfer)
{
	return probe.setTargetType(target) && probe.setTransferType(transfer);
}

// The share's volume path, its file system's type and whether that volume is read-only.
bool local_share_info_get(const std::string &name, std::string &volumePath, int &fsType, bool &readOnly)
{
	VEXOSHARE *share = nullptr;
	if (VEXOShareGet(name.c_str(), &share) < 0 || !share) {
		VLOG_ERR("share get failed " VERR_FMT, VERR_ARGS);
		return false;
	}
	const std::string path = share->path ? share->path : "";
	VEXOShareFree(share);
	char buffer[4095] = "";
	if (VEXOShareVolPathGet(path.c_str(), buffer, sizeof buffer) < 0) {
		VLOG_ERR("share volume path get failed " VERR_FMT, VERR_ARGS);
		return false;
	}
	volumePath = buffer;
	VEXOMOUNTVOLINFO info{};
	if (VEXOMountVolInfoGet(path.c_str(), &info) < 0) {
		VLOG_ERR("Failed to get vol info. [%s]", path.c_str());
		return false;
	}
	fsType = info.fsType;
	readOnly = info.writable == 0;
	return true;
}

} // namespace

WEBAPI_DEFINE_HANDLER(S3RegionList_v1)
{
	Json::Value result(Json::objectValue);
	Json::Value &regions = result["region_list"] = Json::Value(Json::arrayValue);
	for (const char *r : {"US", "EU", "US-WEST", "ASIA"})
		regions.append(r);
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(LocalVolumeList_v1)
{
	Repository probe;
	std::list<std::string> volumes;
	int error = 0;
	if (!probe_of(probe, Repository::SZV_TARGET_IMAGE, Repository::SZV_TRANS_IMAGE_LOCAL) ||
	    !target_candidates_get(probe, Repository::SZK_REMOTE_VOLUME, volumes, error))
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	Json::Value result(Json::objectValue);
	result["volume_list"] = candidate_rows(volumes, probe);
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(LocalShareList_v1)
{
	const bool withVolume = JsonArrayHas(request->GetParam("additional", Json::Value()), "volume");
	Repository probe;
	std::list<std::string> shares;
	int error = 0;
	if (!probe_of(probe, Repository::SZV_TARGET_SHARE, Repository::SZV_TRANS_LOCAL) ||
	    !target_candidates_get(probe, Repository::SZK_REMOTE_SHARE, shares, error))
		return WebApiFail(response, kErrShareList);
	Json::Value result(Json::objectValue);
	Json::Value &rows = result["share_list"] = Json::Value(Json::arrayValue);
	RepositoriesOfKind repositories(probe);
	for (const std::string &share : shares) {
		std::string volumePath;
		int fsType = VEXO_FS_OTHER_TYPE;
		bool readOnly = false;
		if (!local_share_info_get(share, volumePath, fsType, readOnly)) {
			VLOG_ERR("Failed to get volume info of share. [%s]", share.c_str());
			continue;
		}
		Json::Value row = candidate_row(share, repositories);
		if (row[1u].asInt() == 0 && fsType == kReadOnlyFsType && readOnly)
			row[1u] = 2;
		if (withVolume)
			row.append(volumePath);
		rows.append(row);
	}
	response->SetSuccess(result);
}

namespace {

// The probe of an S3 account: its key, and its secret set as one (never logged).
void cloud_probe(Repository &probe, const VEXO::APIRequest *request)
{
	probe.setTargetType(Repository::SZV_TARGET_CLOUD);
	probe.setTransferType(ParamString(request, "transfer_type", ""));
	probe.setOption(Repository::SZK_REMOTE_KEY, ParamString(request, "key", ""), false);
	probe.setOption(Repository::SZK_REMOTE_SECRET, ParamString(request, "secret", ""), true);
}

} // namespace

WEBAPI_DEFINE_HANDLER(S3BucketList_v1, .required = {"key", "secret"})
{
	Repository probe;
	cloud_probe(probe, request);
	const std::shared_ptr<TargetManager> manager = TargetManager::factory(probe);
	if (!manager) {
		VLOG_ERR("Not a valid target manager. [%s]", probe.getTransferType().c_str());
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	}
	OptionMap options;
	if (!manager->getAvailableOptions(options)) {
		VLOG_ERR("getAvailableOptions failed. [%s]", probe.getTransferType().c_str());
		return WebApiFail(response, WebApiErrGet(manager->getError(), WEBAPI_BACKUP_ERR_FAILED));
	}
	Json::Value buckets;
	if (!options.optGet(Repository::SZK_REMOTE_BUCKET, buckets)) {
		VLOG_ERR("get bucket list failed. [%s]", probe.getTransferType().c_str());
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	}
	std::list<std::string> names;
	JsonToStrList(buckets, names);
	Json::Value result(Json::objectValue);
	result["bucket_list"] = candidate_rows(names, probe);
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(S3BucketCreate_v1, .required = {"key", "secret", "transfer_type", "bucket"}, .refuses_demo = true)
{
	Repository repository;
	cloud_probe(repository, request);
	const std::string bucket = ParamString(request, "bucket", "");
	repository.setOption(Repository::SZK_REMOTE_BUCKET, bucket, false);
	repository.setOption(Repository::SZK_REMOTE_REGION, ParamString(request, "region", ""), false);
	const std::shared_ptr<TargetManager> manager = TargetManager::factory(repository);
	if (!manager)
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	if (manager->create())
		return response->SetSuccess(Json::Value());
	VLOG_ERR("create repository failed. [%s]", bucket.c_str());
	WebApiFail(response, WebApiErrGet(manager->getError(), WEBAPI_BACKUP_ERR_FAILED));
}

WEBAPI_DEFINE_HANDLER(NetworkConnectList_v1, .required = {"dest", "account", "pwd", "connect_list"})
{
	const Json::Value connect = request->GetParam("connect_list", Json::Value());
	// An empty list leaves nothing to decide by: a bad request rather than a code read from no
	// entry.
	if (!connect.isArray() || connect.empty())
		return WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
	Json::Value result(Json::objectValue);
	Json::Value &entries = result["connect_list"] = Json::Value(Json::arrayValue);
	for (const Json::Value &description : connect) {
		Repository probe;
		bool changed = false;
		if (!SetRepositoryByJson(probe, description, changed, true))
			return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		if (!SetRepositoryByRequest(probe, request, changed, false))
			return WebApiFail(response, kErrConnectSettings);
		const std::string type = JsonString(description, "target_type", "");
		const char *key = type == Repository::SZV_TARGET_IMAGE	 ? Repository::SZK_REMOTE_VOLUME
				  : type == Repository::SZV_TARGET_SHARE ? Repository::SZK_REMOTE_SHARE
									 : "";
		Json::Value entry(Json::objectValue);
		entry["error"] = 0;
		std::list<std::string> candidates;
		int error = 0;
		if (target_candidates_get(probe, key, candidates, error)) {
			entry["list"] = candidate_rows(candidates, probe);
		} else {
			const int code = WebApiErrGet(error, WEBAPI_BACKUP_ERR_FAILED);
			if (isNoRetryNetworkError(code))
				return WebApiFail(response, code);
			entry["error"] = code;
		}
		entries.append(entry);
	}
	int first = 0;
	bool same = true;
	for (const Json::Value &e : entries) {
		const int code = JsonInt(e, "error", 0);
		if (code == 0)
			return response->SetSuccess(result);
		if (first && code != first)
			same = false;
		if (!first)
			first = code;
	}
	WebApiFail(response, entries.size() <= 1 || same ? first : kErrConnectMixed);
}

