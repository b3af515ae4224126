// Readers of request parameters and JSON members for every handler. jsoncpp's as*() throw on a
// kind they cannot convert; a request is outside text, so here a wrong kind, or a number outside
// the target type, reads as 0, "" or false, and none of them throws. Kinds jsoncpp converts
// (null, numbers, booleans; texts to text) read as jsoncpp reads them. A member or parameter
// that is absent reads as the default given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <json/value.h>

#include "webapi/webapi.hpp"

// The value read as the type: a fraction is cut off, a wrong kind or a number the type cannot
// hold gives 0.
int JsonInt(const Json::Value &value);
int64_t JsonInt64(const Json::Value &value);
// A negative number that fits 32 signed bits is taken as a C cast takes it (-1 is 0xFFFFFFFF).
uint32_t JsonUInt(const Json::Value &value);
double JsonDouble(const Json::Value &value);
// Numbers other than 0 are true; texts, arrays and objects are false.
bool JsonBool(const Json::Value &value);
// Texts as they are, numbers and booleans as jsoncpp writes them, null, arrays and objects "".
std::string JsonString(const Json::Value &value);

// Member name of an object, or def when value is no object or lacks it.
int JsonInt(const Json::Value &value, const char *name, int def);
int64_t JsonInt64(const Json::Value &value, const char *name, int64_t def);
uint32_t JsonUInt(const Json::Value &value, const char *name, uint32_t def);
bool JsonBool(const Json::Value &value, const char *name, bool def);
std::string JsonString(const Json::Value &value, const char *name, const std::string &def);

// Parameter name of the request, or def when the request lacks it.
int ParamInt(const VEXO::APIRequest *request, const char *name, int def);
int64_t ParamInt64(const VEXO::APIRequest *request, const char *name, int64_t def);
uint32_t ParamUInt(const VEXO::APIRequest *request, const char *name, uint32_t def);
bool ParamBool(const VEXO::APIRequest *request, const char *name, bool def);
std::string ParamString(const VEXO::APIRequest *request, const char *name, const std::string &def);

// One path component: not empty, "." or "..", and without "/" or NUL.
bool IsSafeName(std::string_view name);
// A path that climbs out of nothing: no ".." component and no NUL.
bool IsSafeRelPath(std::string_view path);
