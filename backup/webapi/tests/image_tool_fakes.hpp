// The outside image tools as fake programs in an appliance root: "/usr/vexo/bin/img_backup"
// (remote image repositories), "/usr/vexo/bin/vexoimgbkp" (local ones) and
// "/usr/vexo/bin/vexobkpmv" (image repositories' cloud targets). Each records its calls, writes
// the fixture archive where its command line asks for a configuration archive, and exits with
// the status given:
//   img_backup  "-d" folder and "-c" name: the archive at folder/name
//   vexoimgbkp  "--config-path" path: the archive at path
//   vexobkpmv   "restoreCfg" options target version path: the archive at path
// Without an archive (an empty text) nothing is written.
#pragma once

#include <filesystem>
#include <string>

#include "testkit/tempdir.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

inline const char kImageToolArchive[] = "/.testkit/image_tools/archive";

struct ImageToolFakes {
	testkit::FakeProgram &img_backup;
	testkit::FakeProgram &vexoimgbkp;
	testkit::FakeProgram &vexobkpmv;
};

// The shell text of one tool's answer: writes the archive where asked, exits with status.
inline std::string image_tool_script(int status)
{
	return std::string(R"(out=; dir=; file=; prev=
for a in "$@"; do
  case "$prev" in
    -d) dir=$a ;;
    -c) file=$a ;;
    --config-path) out=$a ;;
  esac
  prev=$a
done
[ -n "$dir" ] && [ -n "$file" ] && out=$dir/$file
[ "$1" = restoreCfg ] && out=$5
[ -n "$out" ] && [ -s )") + kImageToolArchive + " ] && cat " + kImageToolArchive + " > \"$out\"\nexit " +
	       std::to_string(status) + "\n";
}

// One tool: name "img_backup", "vexoimgbkp" or "vexobkpmv". Calling it again rescripts it.
inline testkit::FakeProgram &image_tool_fake(testkit::Sandbox &sb, const std::string &name, int status = 0)
{
	return sb.fake("/usr/vexo/bin/" + name).script(image_tool_script(status));
}

// All three, writing archive (when not empty) and exiting with status.
inline ImageToolFakes image_tool_fakes(testkit::Sandbox &sb, const std::string &archive, int status = 0)
{
	sb.file(kImageToolArchive, archive, 0600);
	return {image_tool_fake(sb, "img_backup", status), image_tool_fake(sb, "vexoimgbkp", status),
		image_tool_fake(sb, "vexobkpmv", status)};
}

// The same from inside a root (a test that runs in it): the tool as a shell script that
// appends its arguments, one per line and each call ended by an empty line, to
// "/.testkit/image_tools/<name>.calls".
inline void image_tool_inside(const std::string &name, int status = 0)
{
	const std::string path = "/usr/vexo/bin/" + name;
	const std::string calls = "/.testkit/image_tools/" + name + ".calls";
	std::filesystem::create_directories("/.testkit/image_tools");
	std::filesystem::create_directories("/usr/vexo/bin");
	testkit::write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" '' >> " + calls + "\n" +
					  image_tool_script(status),
			    0755);
}

} // namespace vexo::test::backupapi
