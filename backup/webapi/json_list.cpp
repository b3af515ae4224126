// The shared request helpers for JSON lists and texts.
#include "util.h"

#include <ctime>

#include <json/writer.h>

#include "param.h"

bool JsonArrayHas(const Json::Value &value, const std::string &text)
{
	if (!value.isArray())
		return false;
	// Json::Value compares kind before content, so the number 5 in the array does not match the
	// text "5".
	for (const Json::Value &e : value)
		if (e == Json::Value(text))
			return true;
	return false;
}

void JsonToStrList(const Json::Value &value, std::list<std::string> &list)
{
	if (!value.isArray())
		return;
	// The list is appended to, not cleared, and an array or object element becomes an empty text,
	// so positions stay aligned.
	for (const Json::Value &e : value)
		list.push_back(JsonString(e));
}

Json::Value JsonFromStrList(const std::list<std::string> &list)
{
	Json::Value out(Json::arrayValue);
	for (const std::string &s : list)
		out.append(s);
	return out;
}

void ListToString(const std::list<std::string> &list, std::string &text)
{
	bool first = true;
	for (const std::string &item : list) {
		// The separator goes before each item but the first: "a" and "b" append "a, b" to whatever
		// text already held.
		if (!first)
			text += ", ";
		text += item;
		first = false;
	}
}

std::string LocalTimeText(time_t t)
{
	char text[1024] = "";
	struct tm tm {};
	if (::localtime_r(&t, &tm))
		std::strftime(text, sizeof text, "%F %H:%M:%S", &tm);
	return text;
}

std::string JsonCompact(const Json::Value &value)
{
	Json::StreamWriterBuilder b;
	b["indentation"] = "";
	return Json::writeString(b, value);
}
