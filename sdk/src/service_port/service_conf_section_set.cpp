#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <string>
#include <unistd.h>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"

namespace {

// A value goes between double quotes on one line: a quote or a line break in it would end the
// value early and let the rest be read as other keys.
bool quotable(const char *text)
{
	return !std::strpbrk(text, "\"\r\n");
}

std::string ui_ref(const char *section, const char *key)
{
	return *section && *key ? std::string(section) + ":" + key : std::string();
}

// Makes the port file, with its folder, when it is missing; created tells whether this call
// made it. false (logged) when it cannot be made.
bool touch_file(const std::string &path, bool &created)
{
	if (::access(path.c_str(), F_OK) == 0)
		return true;
	const std::string dir = path.substr(0, path.rfind('/'));
	if (vexo::across([&] { return VLIBCExec("/bin/mkdir", "-p", dir.c_str(), nullptr, nullptr); }) != 0) {
		VLOG_ERR("%s failed.(errno:%d/%m)", ("/bin/mkdir -p " + dir).c_str(), errno);
		return false;
	}
	const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	if (fd < 0) {
		VERR(VLIBC_ERR_OPEN);
		VLOG_ERR("Failed to touch %s", path.c_str());
		return false;
	}
	::close(fd);
	created = true;
	return true;
}

// The section's keys over those the file holds for it, written back when the request's section
// mode asks for it. false at the first failure.
bool write_section(const VEXO_SERVICE_CONF_REQUEST &req, const VEXO_SERVICE_CONF_SECTION &section,
		   const std::string &path, const vexo::service::PortSpec &dst, const vexo::service::PortSpec &src,
		   const std::string &title, const std::string &desc)
{
	vexo::service::HashPtr keys = vexo::service::new_hash();
	const int had = vexo::service::fill(
		keys, [&](auto **pp) { return VLIBCFileGetSection(path.c_str(), req.section, pp); });
	if (had < 0)
		return false;
	const struct {
		const char *key;
		std::string value;
		bool set;
	} values[] = {{"port_forward", section.portForward == 1 ? "yes" : "no", true},
		      {"desc", section.desc, true},
		      {"desc_key", desc, !desc.empty()},
		      {"title", section.title, true},
		      {"title_key", title, !title.empty()},
		      {"dst.ports", dst.spec, true},
		      {"src.ports", src.spec, section.srcPorts != nullptr}};
	for (auto &v : values) {
		if (!v.set)
			continue;
		if (vexo::service::fill(keys, [&](auto **pp) { return VLIBCSzHashSetValue(pp, v.key, v.value.c_str()); }) < 0) {
			VLOG_ERR("Failed ot set %s into Hash", v.key);
			return false;
		}
	}
	if (req.sectionMode != 1)
		return true;
	const int rc = vexo::across([&] {
		return had == 0 ? VLIBCFileAddSection(path.c_str(), req.section, keys.get(), "%s=\"%s\"\n")
				: VLIBCFileSetSection(path.c_str(), req.section, nullptr, keys.get(), "%s=\"%s\"\n");
	});
	return rc == 1;
}

} // namespace

extern "C" int VEXOServiceConfSectionSet(const VEXO_SERVICE_CONF_REQUEST *pRequest, const VEXO_SERVICE_CONF_SECTION *pSection)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(pRequest && pSection && pSection->name[0] && pSection->title[0] && pSection->desc[0] &&
				     pSection->dstPorts,
			     -1);
		const std::string title = ui_ref(pSection->titleSection, pSection->titleKey);
		const std::string desc = ui_ref(pSection->descSection, pSection->descKey);
		if (!vexo::service::request_valid(pRequest, VEXO_SERVICE_AT) || !quotable(pSection->title) || !quotable(pSection->desc) ||
		    !quotable(title.c_str()) || !quotable(desc.c_str())) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::service::PortSpec dst, src;
		if (!vexo::service::render(pSection->dstPorts, dst) ||
		    (pSection->srcPorts && !vexo::service::render(pSection->srcPorts, src))) {
			VLOG_ERR("Port to Str fail!" VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (!vexo::service::no_conflict(pRequest, dst, VEXO_SERVICE_AT))
			return -1;
		const std::string path = vexo::service::request_path(pRequest);
		bool created = false;
		// A file this call made goes again when a later step fails.
		struct Created {
			const std::string &path;
			bool &created;
			bool done = false;
			~Created()
			{
				if (created && !done)
					::unlink(path.c_str());
			}
		} undo{path, created};
		if ((pRequest->flags & VEXO_SERVICE_SET_WRITE_FILE) &&
		    (!touch_file(path, created) || !write_section(*pRequest, *pSection, path, dst, src, title, desc)))
			return -1;
		if (!vexo::service::after_write(pRequest, dst, VEXO_SERVICE_AT))
			return -1;
		undo.done = true;
		return 0;
	});
}
