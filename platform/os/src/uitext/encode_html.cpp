/*
 * Escapes text for HTML in one pass over its bytes, so the ampersands it puts out are not escaped
 * again, while an entity already in the input is.
 */
#include "vexo/guard.hpp"
#include "vexoos/ui_text.hpp"

// A conversion that changes nothing: not journalled.
std::string WebUtils::EncodeHtml(const std::string &text, bool spaces)
{
	std::string out;
	out.reserve(text.size());
	for (const char c : text) {
		switch (c) {
		case '&':
			out += "&amp;";
			break;
		case '<':
			out += "&lt;";
			break;
		case '>':
			out += "&gt;";
			break;
		case '"':
			out += "&quot;";
			break;
		case '\'':
			out += "&#39;";
			break;
		case ' ':
			out += spaces ? "&nbsp;" : " ";
			break;
		default:
			out += c;
		}
	}
	return out;
}
