/*
 * Lists, creates and removes repositories on top of the record store, with RepoCreate and
 * RepoRemove giving the reason for a failure as a code in error.
 */
#include <string>

#include "backup/repository.hpp"
#include "backup_internal.hpp"

namespace VEXO::Backup {

bool Repository::listId(std::list<int> &out)
{
	if (internal::enter("Repository::listId", {}))
		return false;
	out = internal::record_ids(internal::kRepositories);
	return true;
}

bool RepoCreate(Repository &repository, unsigned creatorUid, int &error)
{
	error = internal::enter("RepoCreate", {repository.getTransferType(), std::to_string(creatorUid)});
	if (error)
		return false;
	// Works on a copy so that the caller's object gets neither an id nor the creator option when
	// saving fails.
	Repository created = repository;
	created.setOption("creator_uid", Json::Value(creatorUid));
	if (!created.save()) {
		error = ERR_NO_PERMISSION;
		return false;
	}
	repository = created;
	return true;
}

bool RepoRemove(int id, int &error, bool removeData)
{
	error = internal::enter("RepoRemove", {std::to_string(id), removeData ? "1" : "0"});
	if (error)
		return false;
	Repository repository;
	// Loading first tells a missing or unreadable repository (ERR_NOT_FOUND) apart from a removal
	// that fails (ERR_NO_PERMISSION).
	if (!repository.load(id)) {
		error = ERR_NOT_FOUND;
		return false;
	}
	if (!internal::remove_record(internal::kRepositories, id)) {
		error = ERR_NO_PERMISSION;
		return false;
	}
	return true;
}

} // namespace VEXO::Backup
