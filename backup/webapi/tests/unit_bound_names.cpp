// What the backup module binds by name from the core, SDK and scheduler libraries: every
// function in the form the module calls it (a declaration that differs from the library's own
// header fails to compile here), found by name in the shared library that must define it, and
// the records whose layout the module shares with those libraries, field by field.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bound_names.hpp"
#include "vexocore/base64.h"
#include "vexocore/cipher.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/lock.h"
#include "vexocore/proc.h"
#include "vexocore/str.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexocore/unicode.h"
#include "vexoschedgetter.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/date.h"
#include "vexosdk/acl.h"
#include "vexosdk/datetime.h"
#include "vexosdk/log.h"
#include "vexosdk/lunbkp.h"
#include "vexosdk/net.h"
#include "vexosdk/nss.h"
#include "vexosdk/service.h"
#include "vexosdk/service_port.h"
#include "vexosdk/share.h"
#include "vexosdk/user.h"
#include "vexosdk/volume.h"
#include "vexosdk/wins.h"

// The calls as the module makes them.
extern "C" {
// core library
int VEXOBufDecrypt(const void *src, int cbSrc, void *dst, int *pcbDst);
// These have C linkage, so a second declaration with other parameter or return types cannot become
// an overload: it conflicts with the header's and stops the build. Nothing in this file calls
// them, so the declarations alone leave no symbol for the linker to find.
int VEXOBufEncrypt(const void *src, int cbSrc, void *dst, int *pcbDst);
int VEXOEncodingBase64Decode(const char *src, size_t cchSrc, void *dst, int *pcbDst);
int VLIBCErrGet(void);
void VLIBCErrSetEx(int code, const char *file, int line);
const char *VLIBCErrorGetFile(void);
int VLIBCErrorGetLine(void);
int VLIBCExec(const char *szPath, const char *a1, const char *a2, const char *a3, const char *a4);
// The compiler compares the named parameters and the ellipsis; the arguments a caller passes after
// szArg are outside what a declaration can check.
int VLIBCExecl(const char *szPath, int flags, const char *szArg, ...);
int VLIBCExecv(const char *szPath, char *const argv[], int bWait);
int VLIBCFileAddSection(const char *szFile, const char *szSection, VLIBSZHASH *pHash, const char *szFormat);
int VLIBCFileCheckDir(const char *szPath);
int VLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szValue, int nDefault);
int VLIBCFileExist(const char *szPath);
int VLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue, int flags);
int VLIBCFileGetPair(const char *szFile, VLIBSZHASH **ppHash);
int VLIBCFileGetSection(const char *szFile, const char *szSection, VLIBSZHASH **ppHash);
int VLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey, char *szValue, int cbValue);
int VLIBCFileLock(int flags, int timeout);
int VLIBCFileRemoveKey(const char *szFile, const char *szKey);
int VLIBCFileRemoveSection(const char *szFile, const char *szSection);
int VLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue, const char *szFormat);
int VLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey, const char *szValue, const char *szFormat);
int VLIBCFileTouch(const char *szPath);
int VLIBCFileUnlock(int bits);
int VLIBCINFOSetKeyValue(const char *szKey, const char *szValue);
int VLIBCIsPlugarium(void);
int VLIBCProcAlive(pid_t pid);
pid_t VLIBCProcFork(void);
pid_t VLIBCProcForkEx(int flags);
int VLIBCReadPidFile(const char *szPidFile);
int VLIBCStrDelete(char *sz, const char *szSub, char *szOut, int cbOut);
char *VLIBCStrGet(const char *format, ...);
void VLIBCStrPut(char *sz);
int VLIBCStrSep(const char *sz, const char *szDelims, VLIBSZLIST **ppList);
int VLIBCStrTrimSpace(char *sz, char *szOut);
int VLIBCSupportGet(const char *szKey);
int VLIBCSysRemove(const char *szPath);
VLIBSZHASH *VLIBCSzHashAlloc(int cbSize);
int VLIBCSzHashEnumKey(const VLIBSZHASH *pHash, VLIBSZLIST **pList);
void VLIBCSzHashFree(VLIBSZHASH *pHash);
const char *VLIBCSzHashGetValue(const VLIBSZHASH *pHash, const char *szKey);
int VLIBCSzHashPairNum(const VLIBSZHASH *pHash);
int VLIBCSzHashSetValue(VLIBSZHASH **pHash, const char *szKey, const char *szValue);
VLIBSZLIST *VLIBCSzListAlloc(int cbSize);
int VLIBCSzListCaseFind(const VLIBSZLIST *pList, const char *sz);
int VLIBCSzListFind(const VLIBSZLIST *pList, const char *sz);
void VLIBCSzListFree(VLIBSZLIST *pList);
const char *VLIBCSzListGet(const VLIBSZLIST *pList, int index);
int VLIBCSzListPush(VLIBSZLIST **pList, const char *sz);
const char *VLIBCSzListRemove(VLIBSZLIST *pList, int index);
void VLIBCSzListRemoveAll(VLIBSZLIST *pList);
void VLIBCSzListSortItems(VLIBSZLIST *pList, int sortType);
int VLIBCUnicodeUTF8StrCaseCmp(const char *a, const char *b);
int VLIBCUnicodeUTF8StrCountChar(const char *sz);
int VLIBCUnicodeUTF8StrUpper(const char *src, char *dst, int cbDst);
char *VLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int cbPlain);
char *VLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int cbEncrypted);
// SDK library
int IsEncryptionShareName(const char *name);
VEXO_ACL *VEXOACLAlloc(int count);
int VEXOACLArchiveGet(const char *path, int fd, int *bits);
int VEXOACLArchiveSet(const char *path, int fd, int setBits, int clearBits);
void VEXOACLFree(VEXO_ACL *acl);
int VEXOACLIsSupport(const char *path, int fd, int kind);
int VEXOACLRawGetFromEA(const char *path, int fd, int kind, void **value, int *length);
int VEXOACLRawSetToEA(const char *path, int fd, const void *value, int length);
int VEXOACLSet(const char *path, int fd, VEXO_ACL *acl);
int VEXODateGet(VEXODATE *pDate);
int VEXOGetFSType(const char *path, int useCwd);
int VEXOLDAPIsBinded(int *pPid);
int VEXOLnxGetHostname(char *szHost);
int VEXOLogSet1(int type, int level, unsigned eventId, const char *s1, const char *s2, const char *s3, const char *s4);
void VEXOMountVolInfoFree(VEXOMOUNTVOLINFO *list);
int VEXOMountVolInfoGet(const char *path, VEXOMOUNTVOLINFO *out);
int VEXONetDNSGet(char *szDNS, int cbDNS);
int VEXONetDNSSet(const char *szDNS);
int VEXONetGetPortUsedInRange(int *pPorts, int *pnPorts, int from, int to, int proto);
int VEXORecycleHomeShareStatusSet(int on);
void VEXOServiceConfPortsFree(VEXO_SERVICE_CONF_PORT *pList);
int VEXOShareBinPathGet(const char *sharePath, char *binPath, int size);
int VEXOShareEnum(VLIBSZLIST **names, unsigned typeMask);
void VEXOShareFree(VEXOSHARE *share);
int VEXOShareGet(const char *name, VEXOSHARE **share);
int VEXOShareNameCheck(const char *name);
int VEXOSharePathGet(const char *name, char *path, int size);
int VEXOShareUpdate(VEXOSHARE *share);
int VEXOShareVolPathGet(const char *sharePath, char *volPath, int size);
void VEXOUserFree(VEXOUSER *pUser);
int VEXOUserGet(const char *szName, VEXOUSER **ppUser);
int VEXOUserGetByUID(uint32_t uid, VEXOUSER **ppUser);
int VEXOWinJoin1(VEXOWINJOIN *pReq);
int VEXOiSCSIConfSectionEnum(const char *confFile, VLIBSZLIST **sections);
int VLIBIsPortConflict(const char *szSkip, const char *szPorts, const char *szProtocols, int mask, VEXO_SERVICE_CONF_PORT **ppConflict);
int VLIBPortRangeAdd(VLIB_PORT_RANGE *pRange, VEXO_SERVICE_CONF_PORT *pEntry);
VLIB_PORT_RANGE *VLIBPortRangeCreate(void);
// The spelling is part of the C symbol: a corrected name would declare a different function, and
// the header's declaration would no longer be compared with anything here.
void VLIBPortRangeDestory(VLIB_PORT_RANGE *pRange);
int VLIBServiceIsEnabled(const char *szService);
int VLIBServiceStart(const char *szService, int force);
int VLIBServiceStop(const char *szService, int force);
int VLIBServicecfgRunKeySet(const char *szService, int runKey);
int VLIBShareACLStatusGet(const VEXOSHARE *share, int *value);
int VLIBShareEncryptPathGet(const char *sharePath, char *encPath, unsigned size);
char *VLIBShareGetValidUGList(const char *list);
int VLIBShareIsAutoDecryptGet(const VEXOSHARE *share, int *value);
const char *VLIBSharePathGet(const VEXOSHARE *share);
int VolumePathParse(const char *path, VOLUME_PATH_INFO *out);
int VolumePathParseEx(const char *path, VOLUME_PATH_INFO_EX *out);
int WINIQuery1(char *szName, int cbName, int *pIsDomain, int *pIsWinbind);
int lunbkp_taskconfig_get(const char *task, VEXO_LUNBKP_TASK *record);
// scheduler library
int VEXOSchedCTaskGetCommand(char *szBuf, size_t cbBuf, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskGetID(int *pID, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskIsEnabled(int *pEnabled, const VEXO_SCHED_TASK *task);
int VEXOSchedCTaskSetCommand(VEXO_SCHED_TASK *task, const char *cmd);
// time_t is passed by value, so its width is part of the call. Module and library have to be built
// with the same one, or the arguments may no longer line up on a 32-bit target.
int VEXOSchedNextRunEstimate(const VEXO_SCHED_TASK *task, time_t now, VEXO_SCHED_DATE *out);
VEXO_SCHED_TASK *VEXOSchedTaskAlloc(void);
int VEXOSchedTaskFree(VEXO_SCHED_TASK *task);
int VEXOSchedTaskLoad(int id, VEXO_SCHED_TASK *task);
int VEXOSchedTaskSave(VEXO_SCHED_TASK *task);
}

namespace vexo::test::backupapi {

namespace {

// The name is compared with a BoundName's library, so it has no "lib" prefix or ".so" suffix. The
// path serves twice: to open the file and to recognise it again in what dladdr reports.
struct Library {
	const char *name;
	const char *path;
};

const Library kLibraries[] = {
	{"vexocore", VEXOCORE_SO},
	{"vexosdk", VEXOSDK_SO},
	{"vexoscheduler", VEXOSCHEDULER_SO},
};

// The three libraries as the module's process loads them; each handle also reaches its
// dependencies, so a name's owner is told by the file its address lies in.
class BoundLibraries : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (const Library &l : kLibraries) {
			// RTLD_NOW makes an unresolved function reference fail here rather than at a later
			// call, and RTLD_LOCAL keeps the library's names out of the global scope.
			void *h = ::dlopen(l.path, RTLD_NOW | RTLD_LOCAL);
			ASSERT_NE(h, nullptr) << ::dlerror();
			// A handle is stored after the assertion has passed, so if a later library fails to
			// open, TearDown still closes exactly those that were opened.
			handles_.push_back(h);
		}
	}
	void TearDown() override
	{
		for (void *h : handles_)
			::dlclose(h);
	}
	// The library among ours whose file defines the name, or "" when none does.
	std::string owner(const char *name) const
	{
		// A name can turn up through a handle whose own library does not define it, because dlsym
		// also searches dependencies. A miss, or an address in a file that is none of ours, moves
		// the search on to the next handle.
		for (size_t i = 0; i < handles_.size(); ++i) {
			void *p = ::dlsym(handles_[i], name);
			Dl_info info{};
			if (!p || !::dladdr(p, &info) || !info.dli_fname)
				continue;
			// Compares with all three paths, not just the one opened as handle i, since a name
			// found through one library may lie in another. The suffix test accepts a loader path
			// with something in front, such as "/root/lib/x.so" for "/lib/x.so".
			for (const Library &l : kLibraries)
				if (std::string(info.dli_fname) == l.path || ends_with(info.dli_fname, l.path))
					return l.name;
		}
		// An empty result equals none of the three library names, so an undefined name shows up as
		// a mismatch in the test below.
		return "";
	}
	static bool ends_with(const std::string &s, const std::string &tail)
	{
		// The length test has to come first: with a shorter s the unsigned subtraction would wrap,
		// and compare would throw for a start past the end. For sizes 14 and 9 it compares the 9
		// characters from index 5.
		return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
	}
	std::vector<void *> handles_;
};

TEST_F(BoundLibraries, EveryBoundNameIsDefinedByItsLibrary)
{
	for (const BoundName &b : bound_names())
		EXPECT_EQ(owner(b.name), b.library) << b.name;
}

// A record's fields, in order: each begins where the one before ends, rounded up to its own
// alignment, so the record reads the same from either side of a library boundary.
struct Field {
	const char *name;
	size_t offset;
	size_t size;
	// For an array this is the alignment of its element, so a char array of whatever length may
	// begin at any byte.
	size_t align;
};
#define FIELD(T, m) Field{#m, offsetof(T, m), sizeof(T::m), alignof(decltype(T::m))}

// Sizes come from the header itself, so a field that grew together with the offsets after it still
// passes; the size checks in the tests are there for that. Nothing looks past the last listed
// field, so one added at the end goes unnoticed.
void expect_in_order(const std::vector<Field> &fields)
{
	size_t end = 0;
	for (const Field &f : fields) {
		// Rounds end up to a multiple of the alignment by integer division: end 21 with alignment
		// 4 gives 24 / 4 * 4 = 24, and end 24 gives 27 / 4 * 4 = 24, unchanged.
		const size_t at = (end + f.align - 1) / f.align * f.align;
		EXPECT_EQ(f.offset, at) << f.name;
		// Continues from the real offset, not from the expected one, so a single shifted field
		// does not make every field after it fail too.
		end = f.offset + f.size;
	}
}

TEST(BoundRecords, MountedVolumeFieldsInOrder)
{
	using T = VEXOMOUNTVOLINFO;
	expect_in_order({FIELD(T, volumeNumber), FIELD(T, location), FIELD(T, container), FIELD(T, fsType),
			 FIELD(T, device), FIELD(T, mounted), FIELD(T, mountPoint), FIELD(T, availBytes),
			 FIELD(T, totalBytes), FIELD(T, writable), FIELD(T, next)});
	// Literal numbers pin these widths for 32-bit and 64-bit builds alike. Declared as a long,
	// availBytes or totalBytes would shrink to 4 bytes on a 32-bit Linux target and fail here.
	EXPECT_EQ(sizeof(T::volumeNumber), 4u);
	EXPECT_EQ(sizeof(T::device), 32u);
	EXPECT_EQ(sizeof(T::mountPoint), 32u);
	EXPECT_EQ(sizeof(T::availBytes), 8u);
	EXPECT_EQ(sizeof(T::totalBytes), 8u);
	EXPECT_EQ(sizeof(T::writable), 4u);
}

TEST(BoundRecords, LunBackupTaskFieldsInOrder)
{
	using T = VEXO_LUNBKP_TASK;
	expect_in_order({FIELD(T, szLunName), FIELD(T, szFullPath), FIELD(T, szBackupUser),
			 FIELD(T, szLastBkpTime), FIELD(T, szBkpServer), FIELD(T, szBkpIP),
			 FIELD(T, szServerPasswd), FIELD(T, lastBkpResult), FIELD(T, stage), FIELD(T, destType),
			 FIELD(T, lunSize), FIELD(T, scheduleId), FIELD(T, blockSize)});
	// The order must match the array of expected sizes, since the loop pairs the two by index and
	// prints that index on failure.
	const size_t texts[] = {sizeof(T::szLunName), sizeof(T::szFullPath), sizeof(T::szBackupUser),
				sizeof(T::szLastBkpTime), sizeof(T::szBkpServer), sizeof(T::szBkpIP),
				sizeof(T::szServerPasswd)};
	// The seven sizes add up to 6699, so a lastBkpResult aligned to 4 bytes begins at 6700, after
	// one byte of padding.
	const size_t want[] = {256, 4095, 1024, 24, 256, 20, 1024};
	// The bound is written out, so a text field added to both arrays needs it raised as well.
	for (size_t i = 0; i < 7; ++i)
		EXPECT_EQ(texts[i], want[i]) << i;
	EXPECT_EQ(sizeof(T::lastBkpResult), 4u);
	EXPECT_EQ(sizeof(T::lunSize), 8u);
	// The schedule id is a long: four bytes, like an int, on the appliance.
	EXPECT_EQ(sizeof(T::scheduleId), sizeof(long));
	EXPECT_EQ(sizeof(T::blockSize), 4u);
}

TEST(BoundRecords, ScheduledTaskIdStateAndCommand)
{
	using T = VEXO_SCHED_TASK;
	// There is no expect_in_order for the task: other fields may lie between these three, and the
	// checks fix their widths and relative order without naming the rest.
	EXPECT_EQ(sizeof(T::id), 4u);
	EXPECT_EQ(sizeof(T::state), 4u);
	EXPECT_EQ(sizeof(T::szCmd), 16384u);
	EXPECT_LT(offsetof(T, id), offsetof(T, state));
	EXPECT_LT(offsetof(T, state), offsetof(T, szCmd));
	using D = VEXO_SCHED_DATE;
	expect_in_order({FIELD(D, year), FIELD(D, month), FIELD(D, day), FIELD(D, weekday), FIELD(D, hour),
			 FIELD(D, minute)});
}

TEST(BoundRecords, ServicePortIsFiveWordsAndALink)
{
	using T = VEXO_SERVICE_CONF_PORT;
	expect_in_order({FIELD(T, direction), FIELD(T, isRange), FIELD(T, protocol), FIELD(T, from),
			 FIELD(T, to), FIELD(T, next)});
	// The link follows five 4-byte fields, so 20 is rounded up to pointer alignment: (20 + 7) / 8
	// * 8 = 24 with 8-byte pointers, and (20 + 3) / 4 * 4 = 20 with 4-byte ones, where no padding
	// arises.
	EXPECT_EQ(offsetof(T, next), (5 * 4 + alignof(void *) - 1) / alignof(void *) * alignof(void *));
	EXPECT_EQ(sizeof(T::direction) + sizeof(T::isRange) + sizeof(T::protocol) + sizeof(T::from) +
			  sizeof(T::to),
		  20u);
	EXPECT_EQ(sizeof(T::next), sizeof(void *));
	expect_in_order({FIELD(VLIB_PORT_RANGE, count), FIELD(VLIB_PORT_RANGE, head)});
}

#undef FIELD

} // namespace

} // namespace vexo::test::backupapi
