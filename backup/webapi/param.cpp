/*
 * Converts JSON values to C++ numbers, flags and texts, giving zero, false or an empty text where
 * the kind does not fit, instead of letting the JSON library throw. The conversions are layered:
 * one set takes a bare value, and the sets for an object's member and for a request's parameter
 * look the value up and hand it to the first. Their default stands in for an absent value only.
 * Two checks on names and paths complete the helpers, and nothing here keeps state.
 */
#include "param.h"
#include "vexo/path.hpp"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The value as a whole number within [lo, hi], or 0.
template <typename T> T whole(const Json::Value &value, int64_t lo, uint64_t hi)
{
	switch (value.type()) {
	case Json::intValue: {
		// A negative v must skip the upper comparison: cast to unsigned, -5 would become a huge
		// number and fail it. Out of range gives 0, not the nearest bound.
		const Json::Int64 v = value.asInt64();
		return v >= lo && (v < 0 || static_cast<uint64_t>(v) <= hi) ? static_cast<T>(v) : T(0);
	}
	case Json::uintValue: {
		const Json::UInt64 v = value.asUInt64();
		return v <= hi ? static_cast<T>(v) : T(0);
	}
	case Json::realValue: {
		// The fraction is dropped before the range test, so 3.9 gives 3, -3.9 gives -3, and
		// 2147483647.5 still fits an int.
		const double d = std::trunc(value.asDouble());
		// A bound past 2^53 rounds up to the power of two above it, which is itself outside.
		const double top = static_cast<double>(hi);
		// For int64_t the bound becomes 2^63 as a double, so only < keeps the cast defined; the
		// 32-bit bounds are exact and may be reached.
		const bool below = hi >= (uint64_t(1) << 53) ? d < top : d <= top;
		return d >= static_cast<double>(lo) && below ? static_cast<T>(d) : T(0); // NaN fails both
	}
	case Json::booleanValue:
		return value.asBool() ? T(1) : T(0);
	// Texts are not parsed: "12" gives 0, as do null, arrays and objects.
	default:
		return T(0);
	}
}

} // namespace

int JsonInt(const Json::Value &value)
{
	return whole<int>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

int64_t JsonInt64(const Json::Value &value)
{
	return whole<int64_t>(value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

uint32_t JsonUInt(const Json::Value &value)
{
	// A negative number within 32 signed bits wraps as the C cast does.
	const int64_t v = whole<int64_t>(value, std::numeric_limits<int32_t>::min(),
					 std::numeric_limits<uint32_t>::max());
	// The 64-bit step holds both ranges: -1 becomes 4294967295, while -2147483649 is already 0
	// here.
	return static_cast<uint32_t>(v);
}

double JsonDouble(const Json::Value &value)
{
	return value.isNumeric() ? value.asDouble() : 0.0;
}

bool JsonBool(const Json::Value &value)
{
	switch (value.type()) {
	case Json::booleanValue:
		return value.asBool();
	case Json::intValue:
		return value.asInt64() != 0;
	case Json::uintValue:
		return value.asUInt64() != 0;
	case Json::realValue:
		return value.asDouble() != 0.0;
	default:
		return false;
	}
}

std::string JsonString(const Json::Value &value)
{
	// asString throws for arrays and objects, so they are caught first; numbers and booleans come
	// out as their text.
	if (value.isArray() || value.isObject())
		return std::string();
	return value.asString();
}

namespace {

const Json::Value *member(const Json::Value &value, const char *name)
{
	// The pointer leads into value and lasts no longer than it does. A member that is present but
	// null is still found, so it converts to zero or empty instead of taking the default.
	return value.isObject() ? value.find(name, name + std::strlen(name)) : nullptr;
}

} // namespace

int JsonInt(const Json::Value &value, const char *name, int def)
{
	const Json::Value *m = member(value, name);
	return m ? JsonInt(*m) : def;
}

int64_t JsonInt64(const Json::Value &value, const char *name, int64_t def)
{
	const Json::Value *m = member(value, name);
	return m ? JsonInt64(*m) : def;
}

uint32_t JsonUInt(const Json::Value &value, const char *name, uint32_t def)
{
	const Json::Value *m = member(value, name);
	return m ? JsonUInt(*m) : def;
}

bool JsonBool(const Json::Value &value, const char *name, bool def)
{
	const Json::Value *m = member(value, name);
	return m ? JsonBool(*m) : def;
}

std::string JsonString(const Json::Value &value, const char *name, const std::string &def)
{
	const Json::Value *m = member(value, name);
	return m ? JsonString(*m) : def;
}

int ParamInt(const VEXO::APIRequest *request, const char *name, int def)
{
	// A parameter of the wrong kind gives 0, not def: with def -1, the text "x" reads as 0.
	return request->HasParam(name) ? JsonInt(request->GetParam(name, Json::Value())) : def;
}

int64_t ParamInt64(const VEXO::APIRequest *request, const char *name, int64_t def)
{
	return request->HasParam(name) ? JsonInt64(request->GetParam(name, Json::Value())) : def;
}

uint32_t ParamUInt(const VEXO::APIRequest *request, const char *name, uint32_t def)
{
	return request->HasParam(name) ? JsonUInt(request->GetParam(name, Json::Value())) : def;
}

bool ParamBool(const VEXO::APIRequest *request, const char *name, bool def)
{
	return request->HasParam(name) ? JsonBool(request->GetParam(name, Json::Value())) : def;
}

std::string ParamString(const VEXO::APIRequest *request, const char *name, const std::string &def)
{
	return request->HasParam(name) ? JsonString(request->GetParam(name, Json::Value())) : def;
}

bool IsSafeName(std::string_view name)
{
	// A zero byte is refused because C file calls would end the name there and act on a shorter
	// one.
	return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
	       name.find('\0') == std::string_view::npos;
}

bool IsSafeRelPath(std::string_view path)
{
	return vexo::stays_below(path);
}
