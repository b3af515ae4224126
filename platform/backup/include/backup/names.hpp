// The backup library's named values: the words of its records (SZV_*) and the keys of their
// options (SZK_*), reached as members of the class they belong to
// (VEXO::Backup::Repository::SZV_TRANS_RSYNC).
#pragma once

namespace VEXO::Backup {

struct RepositoryNames {
	// transfer types
	static constexpr const char *SZV_TRANS_LOCAL = "local";
	static constexpr const char *SZV_TRANS_RSYNC = "rsync";
	static constexpr const char *SZV_TRANS_RSYNC_Cairnbox = "rsync_cairnbox";
	static constexpr const char *SZV_TRANS_IMAGE_LOCAL = "image_local";
	static constexpr const char *SZV_TRANS_IMAGE_REMOTE = "image_remote";
	static constexpr const char *SZV_TRANS_CLOUD = "cloud";
	static constexpr const char *SZV_TRANS_AWS_S3 = "aws_s3";
	// option
	static constexpr const char *SZK_WORKING_DIR = "working_dir";
	// target types
	static constexpr const char *SZV_TARGET_SINGLE = "single";
	static constexpr const char *SZV_TARGET_MULTI = "multi";
	static constexpr const char *SZV_TARGET_IMAGE = "image";
	static constexpr const char *SZV_TARGET_CLOUD = "cloud";
	static constexpr const char *SZV_TARGET_SHARE = "share";
	// options
	static constexpr const char *SZK_REMOTE_RSYNC_COMPATIBLE = "remote_rsync_compatible";
	static constexpr const char *SZK_REMOTE_HOST = "remote_host";
	static constexpr const char *SZK_PORT = "port";
	static constexpr const char *SZK_USERNAME = "username";
	static constexpr const char *SZK_PASSWORD = "password";
	static constexpr const char *SZK_SHARE = "share";
	static constexpr const char *SZK_BUCKET = "bucket";
	static constexpr const char *SZK_REGION = "region";
	static constexpr const char *SZK_ACCESS_KEY = "access_key";
	static constexpr const char *SZK_SECRET_KEY = "secret_key";
	static constexpr const char *SZK_REMOTE_SHARE = "remote_share";
	static constexpr const char *SZK_REMOTE_VOLUME = "remote_volume";
	// the address of a remote image repository
	static constexpr const char *SZK_REMOTE_ADDR = "remote_addr";
	// storage candidates: a multi-version cloud target, and the names the library also gives
	// the options of a remote server and of a cloud account
	static constexpr const char *SZV_TARGET_CLOUD_MULTIVERSION = "cloud_multiversion";
	static constexpr const char *SZK_REMOTE_USER = SZK_USERNAME;
	static constexpr const char *SZK_REMOTE_KEY = SZK_ACCESS_KEY;
	static constexpr const char *SZK_REMOTE_SECRET = SZK_SECRET_KEY;
	static constexpr const char *SZK_REMOTE_BUCKET = SZK_BUCKET;
	static constexpr const char *SZK_REMOTE_REGION = SZK_REGION;
};

struct TaskNames {
	static constexpr const char *SZK_TRANS_ENCRYPT = "trans_encrypt";
	static constexpr const char *SZK_ENC_PASSWORD = "enc_password";
	// transfer and version options of a data backup task
	static constexpr const char *SZK_BACKUP_META = "backup_meta";
	static constexpr const char *SZK_BACKUP_THUMB = "backup_thumb";
	static constexpr const char *SZK_DELETE_ON_TARGET = "delete_on_target";
	static constexpr const char *SZK_MULTI_VERSION_ENABLE = "multi_version_enable";
	static constexpr const char *SZK_DEST_AUTO_UNMOUNT = "dest_auto_unmount";
	static constexpr const char *SZK_TRANS_COMPRESS = "trans_compress";
	static constexpr const char *SZK_TRANS_DELTA = "trans_delta";
	static constexpr const char *SZK_TRANS_BW_LIMIT = "trans_bw_limit";
	static constexpr const char *SZK_TRANS_PART_SIZE = "trans_part_size";
	static constexpr const char *SZK_TRANS_IS_RRS = "trans_is_rrs";
	static constexpr const char *SZK_MAX_QCF_VERSION = "max_qcf_version";
	static constexpr const char *SZK_MAX_FILE_VERSION = "max_file_version";
	static constexpr const char *SZK_MAX_DATA_VERSION = "max_data_version";
	static constexpr const char *SZK_DATA_VERSION = "data_version";
	static constexpr const char *SZK_KYR4_DEST_ID = "kyr4_dest_id";
};

// The library's error numbers its stand-in gives itself (a fault chosen by the fixture gives
// any number).
enum ErrorNumber {
	ERR_NONE = 0,
	ERR_BAD_PARAM = 2,       // a setting or argument is not valid
	ERR_NOT_FOUND = 26,      // no such repository, task or target
	ERR_NO_PERMISSION = 1001 // the acting identity may not do this
};

} // namespace VEXO::Backup
