/*
 * Describes the fields of a task as data, so that code handling them can loop over rows instead of
 * naming each member. A row gives a key, a default and an offset, and its function pointers read,
 * write or compare the bytes found there. Number rows carry converters, enumerated rows carry a
 * name list instead, and text rows carry their size. Both number parsers go through read_decimal,
 * which separates sign from magnitude so that each can apply its own 32-bit limits.
 */
#include "parm_table.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vexocore/diag.h"

extern "C" {
// The null name ends the list, not the -1: the lookups test the name before they look at the
// value.
const VEXO_SCHED_ENUM VEXOSchedStateList[] = {
	{VEXO_SCHED_STATE_DISABLED, "disabled"},
	{VEXO_SCHED_STATE_ENABLED, "enabled"},
	{VEXO_SCHED_STATE_NOTEXISTED, "NotExisted"},
	{-1, nullptr},
};
const VEXO_SCHED_ENUM VEXOSchedTypeList[] = {
	{VEXO_SCHED_TYPE_ONCE, "once"},
	{VEXO_SCHED_TYPE_DAILY, "daily"},
	{VEXO_SCHED_TYPE_WEEKLY, "weekly"},
	{VEXO_SCHED_TYPE_MONTHLY, "monthly"},
	{VEXO_SCHED_TYPE_YEARLY, "yearly"},
	{-1, nullptr},
};
}

namespace vexo::sched {

namespace {

// The sign and magnitude of a decimal text as strto(u)l reads it: leading white space, an
// optional sign, then digits. The magnitude saturates at UINT64_MAX.
struct Decimal {
	bool negative = false;
	uint64_t magnitude = 0;
};

// Text without digits gives 0 and leaves *end at the start of the text.
Decimal read_decimal(const char *text, const char **end)
{
	Decimal d;
	// strtoull sets errno only on failure, so an older ERANGE would otherwise be taken for an
	// overflow here.
	errno = 0;
	char *stop = nullptr;
	const unsigned long long v = std::strtoull(text, &stop, 10);
	*end = stop;
	if (stop == text)
		return d;
	const char *p = text;
	// Skips the white space that strtoull skipped, to reach the sign, which its unsigned result
	// does not show.
	while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
		p++;
	d.negative = *p == '-';
	// On overflow strtoull returns its maximum with or without a minus sign, so negating that
	// would give 1 instead of a huge magnitude.
	if (errno == ERANGE)
		d.magnitude = UINT64_MAX;
	else
		d.magnitude = d.negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
	// For "-5" strtoull returns 2^64 - 5; subtracting that from 0 in 64 bits gives the magnitude
	// 5.
	return d;
}

int signed_to_text(const void *field, char *out, int outSize)
{
	const int n = std::snprintf(out, static_cast<size_t>(outSize), "%" PRId32, *static_cast<const int32_t *>(field));
	// snprintf returns the length it needed without the terminator, so n equal to outSize is
	// already a cut text: 12345 needs 6 bytes.
	return n >= 0 && n < outSize ? 0 : -1;
}

// Trailing characters are ignored.
int signed_from_text(void *field, const char *text)
{
	const char *end;
	*static_cast<int32_t *>(field) = parse_signed32(text, &end);
	return 0;
}

int unsigned_to_text(const void *field, char *out, int outSize)
{
	const int n = std::snprintf(out, static_cast<size_t>(outSize), "%" PRIu32, *static_cast<const uint32_t *>(field));
	return n >= 0 && n < outSize ? 0 : -1;
}

// The value is stored even when characters follow it, but the call then fails.
int unsigned_from_text(void *field, const char *text)
{
	const char *end;
	*static_cast<uint32_t *>(field) = parse_unsigned32(text, &end);
	// "12abc" stores 12 and returns -1, where signed_from_text would store 12 and return 0.
	if (*end != '\0') {
		VERR(VLIBC_ERR_MALFORMED);
		return -1;
	}
	return 0;
}

template <class T>
int compare_number(const void *a, const void *b, int)
{
	const T x = *static_cast<const T *>(a), y = *static_cast<const T *>(b);
	// Compared rather than subtracted, since a difference can overflow or wrap: 0 minus 4294967295
	// is 1 in 32 bits.
	return x < y ? -1 : x > y ? 1 : 0;
}

int compare_text(const void *a, const void *b, int size)
{
	// The size bounds the comparison, so a field that fills its array without a terminator is not
	// read past its end.
	const int r = std::strncmp(static_cast<const char *>(a), static_cast<const char *>(b), static_cast<size_t>(size));
	return r < 0 ? -1 : r > 0 ? 1 : 0;
}

#define FIELD(f) offsetof(VEXO_SCHED_TASK, f)
// The row's functions read the field through a cast pointer, so the macro must match the member's
// real type; the compiler cannot check it.
#define SIGNED(key, include, required, def, f) \
	{key, include, required, def, FIELD(f), 0, nullptr, signed_to_text, signed_from_text, compare_number<int32_t>}
#define UNSIGNED(key, include, required, def, f) \
	{key, include, required, def, FIELD(f), 0, nullptr, unsigned_to_text, unsigned_from_text, compare_number<uint32_t>}
#define TEXT(key, include, required, def, f) \
	{key, include, required, def, FIELD(f), sizeof(VEXO_SCHED_TASK::f), nullptr, nullptr, nullptr, compare_text}
// Both converters are null, so code using such a row must go through enumList. Sorting follows the
// stored numbers, not the names.
#define ENUMERATED(key, include, required, def, f, list) \
	{key, include, required, def, FIELD(f), 0, list, nullptr, nullptr, compare_number<int32_t>}

} // namespace

// New rows go before the end row, where parm_find stops. The keys are the stored names, so
// changing one cuts it off from data already written.
const ParmRow parm_table[] = {
	SIGNED("id", 1, 1, "-1", id),
	SIGNED("backend", 0, 0, "-1", backend),
	SIGNED("can edit owner", 1, 0, "1", canEditOwner),
	SIGNED("can edit name", 1, 0, "1", canEditName),
	SIGNED("listable", 1, 0, "1", listable),
	SIGNED("can run from ui", 1, 0, "1", canRunFromUI),
	SIGNED("can delete from ui", 1, 0, "1", canDeleteFromUI),
	SIGNED("can edit from ui", 1, 0, "1", canEditFromUI),
	SIGNED("can run app same time", 1, 0, "1", canRunAppSameTime),
	SIGNED("can run task same time", 1, 0, "0", canRunTaskSameTime),
	SIGNED("simple edit form", 1, 0, "0", simpleEditForm),
	UNSIGNED("owner", 1, 0, "0", owner),
	UNSIGNED("start year", 1, 0, "2012", startYear),
	UNSIGNED("start month", 1, 0, "1", startMonth),
	UNSIGNED("start day", 1, 0, "1", startDay),
	UNSIGNED("run hour", 1, 1, "0", runHour),
	UNSIGNED("run min", 1, 1, "0", runMin),
	UNSIGNED("repeat hour", 1, 0, "0", repeatHour),
	UNSIGNED("last work hour", 1, 0, "0", lastWorkHour),
	TEXT("name", 1, 1, "", szName),
	TEXT("edit form", 1, 0, "", szEditForm),
	TEXT("edit dialog", 1, 0, "VEXO.QRT.TaskScheduler.EditDialog", szEditDialog),
	TEXT("app", 1, 1, "", szApp),
	TEXT("app name", 1, 1, "", szAppName),
	TEXT("app args", 1, 0, "", szAppArgs),
	TEXT("action", 1, 1, "", szAction),
	TEXT("week", 1, 0, "1111111", szWeek),
	TEXT("cmd", 1, 1, "", szCmd),
	TEXT("next trigger time", 0, 0, "", szNextTriggerTime),
	ENUMERATED("state", 1, 1, "enabled", state, VEXOSchedStateList),
	ENUMERATED("type", 1, 1, "daily", type, VEXOSchedTypeList),
	{nullptr, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

const ParmRow *parm_find(const char *key)
{
	for (const ParmRow *row = parm_table; row->key != nullptr; row++)
		if (std::strcmp(row->key, key) == 0)
			return row;
	return nullptr;
}

// strtol on the appliance's 32-bit long: out-of-range values become INT32_MIN or INT32_MAX.
int32_t parse_signed32(const char *text, const char **end)
{
	const Decimal d = read_decimal(text, end);
	// Magnitude 2^31 is handled with the overflows because it does not fit int32_t before
	// negation; INT32_MIN is also its exact value.
	if (d.negative)
		return d.magnitude >= uint64_t{1} << 31 ? INT32_MIN : -static_cast<int32_t>(d.magnitude);
	return d.magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d.magnitude);
}

// strtoul on a 32-bit unsigned long: a magnitude beyond 32 bits becomes UINT32_MAX whatever the
// sign, and a negative one is negated in 32 bits ("-1" is 4294967295).
uint32_t parse_unsigned32(const char *text, const char **end)
{
	const Decimal d = read_decimal(text, end);
	// Tested before the sign, so "-4294967296" gives UINT32_MAX rather than wrapping to 0.
	if (d.magnitude > UINT32_MAX)
		return UINT32_MAX;
	const auto m = static_cast<uint32_t>(d.magnitude);
	return d.negative ? 0u - m : m;
}

} // namespace vexo::sched
