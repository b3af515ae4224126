// The configuration archive stored with a backup version, fetched from the destination and made
// into a configuration restore task whose id (the "qcf_id") the restore handlers use. Image
// (multi-version) destinations are read through the image tools, the others through the backup
// library's transfer agent. Temporary folders and files are removed on success and failure
// alike; the restore task made on success belongs to the caller.
#pragma once

#include <string>

#include "backup/repository.hpp"
#include "backup/task.hpp"
#include "error.h"

// True at once when qcfId is not empty; otherwise the fetch for the repository's kind, qcfId
// holding the new task's id on success. error is preset by the caller (usually to 4401) and
// changed only by the image tools: 4425 when one exits with status 2, 4401 for another failure.
bool QcfCacheEnum(const VEXO::Backup::Task &task, VEXO::Backup::Repository &repository, const std::string &targetId,
		  const std::string &versionId, std::string &qcfId, WEBAPI_BACKUP_ERR &error);
// Image destinations: the remote image tool, the cloud fetch, or the local image tool. The
// repository's options get "target_id".
bool MultiVersionQcfCacheEnum(const VEXO::Backup::Task &task, VEXO::Backup::Repository &repository,
			      const std::string &targetId, const std::string &versionId, std::string &qcfId,
			      WEBAPI_BACKUP_ERR &error);
// Other destinations: the archive "<target id>/@app/<version id>" through the transfer agent.
bool SingleVersionQcfCacheEnum(const VEXO::Backup::Task &task, VEXO::Backup::Repository &repository,
			       const std::string &targetId, const std::string &versionId, std::string &qcfId);
// An image repository's cloud target, through the image move tool. 0, or -1.
int version_cloud_config_download(VEXO::Backup::Repository &repository, const std::string &targetId,
				  const std::string &versionId, std::string &qcfId);
