// The services of the configuration backup as the linker gathered their records, and the
// routine table derived from them.
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "service_record.hpp"
#include "vexocore/info.h"

namespace vexo::confbkp {

namespace {

extern "C" [[gnu::visibility("hidden")]] const ConfbkpService *const __start_confbkp_services[];
extern "C" [[gnu::visibility("hidden")]] const ConfbkpService *const __stop_confbkp_services[];

ServiceOrder ranked(Services all, int ConfbkpService::*rank)
{
	ServiceOrder out;
	for (const ConfbkpService *s : all)
		if (s->*rank > 0)
			out.push_back(s);
	std::stable_sort(out.begin(), out.end(),
			 [rank](const ConfbkpService *a, const ConfbkpService *b) { return a->*rank < b->*rank; });
	return out;
}

} // namespace

Services services()
{
	static const ServiceOrder all =
		ranked(Services(__start_confbkp_services, __stop_confbkp_services), &ConfbkpService::rank);
	return all;
}

ServiceOrder import_order(Services all)
{
	return ranked(all, &ConfbkpService::importRank);
}

ServiceOrder port_order(Services all)
{
	ServiceOrder out;
	for (const ConfbkpService *s : ranked(all, &ConfbkpService::portRank))
		if (s->portReader)
			out.push_back(s);
	return out;
}

const ConfbkpService *service_find(Services all, const char *key)
{
	const auto it = std::find_if(all.begin(), all.end(),
				     [key](const ConfbkpService *s) { return key && std::string_view(s->key) == key; });
	return it == all.end() ? nullptr : *it;
}

bool service_supported(const ConfbkpService &service)
{
	return std::all_of(service.support.begin(), service.support.end(),
			   [](const char *key) { return !key || VLIBCSupportGet(key) == 1; });
}

const ConfbkpService *directory_service(Services all)
{
	for (const ConfbkpService *s : all)
		if (s->tree == TreeGroup::Directory && service_supported(*s))
			return s;
	return nullptr;
}

namespace {

// Room for the rows of grgConfbkpRoutine: a C table that is data, filled from the records
// while the library loads. The test of the routine table fails when more services are
// registered than fit.
constexpr std::size_t kRoutineRows = 32;

CONFBKP_ROUTINE routine_row(std::size_t i)
{
	const Services all = services();
	if (i >= all.size() || i >= kRoutineRows)
		return CONFBKP_ROUTINE{nullptr, nullptr, nullptr, nullptr, 0};
	const ConfbkpService &s = *all[i];
	return CONFBKP_ROUTINE{s.key, s.text, s.exportFn, s.importFn, s.logEvent};
}

} // namespace

} // namespace vexo::confbkp

#define ROUTINE_ROWS4(i)                                                                             \
	vexo::confbkp::routine_row(i), vexo::confbkp::routine_row(i + 1), vexo::confbkp::routine_row(i + 2), \
		vexo::confbkp::routine_row(i + 3)
#define ROUTINE_ROWS16(i) ROUTINE_ROWS4(i), ROUTINE_ROWS4(i + 4), ROUTINE_ROWS4(i + 8), ROUTINE_ROWS4(i + 12)

// The rows in rank order, then a row of zeros.
extern "C" const CONFBKP_ROUTINE grgConfbkpRoutine[vexo::confbkp::kRoutineRows + 1] = {
	ROUTINE_ROWS16(0), ROUTINE_ROWS16(16), vexo::confbkp::routine_row(32)};
static_assert(vexo::confbkp::kRoutineRows == 32, "one initialiser per row above");
