// Integer parameters of a scope, laid out as all five scopes read them.
#ifndef VEXIL_TESTS_SCOPES_SCOPE_PARAMS_H
#define VEXIL_TESTS_SCOPES_SCOPE_PARAMS_H

#include <string>
#include <vector>


namespace vexil::test {

// Host character codes of a text (digits, letters, '.'; anything else a
// space).
inline std::vector<int> host_codes(const std::string &text) {
    std::vector<int> codes;
    for (char c : text) {
        if (c >= '0' && c <= '9') codes.push_back(c - '0');
        else if (c >= 'a' && c <= 'z') codes.push_back(c - 'a' + 10);
        else if (c >= 'A' && c <= 'Z') codes.push_back(-(c - 'A' + 10));
        else if (c == '.') codes.push_back(36);
        else codes.push_back(40);
    }
    return codes;
}

struct ScopeParams {
    int window = 3, colour = 2;
    int third = 1;               // nc, or N for scopxyz
    int x = -1, y = 0;           // position (not applied by default)
    int width = -1, height = 0;  // size (not applied by default)
    int tenth = 1;               // np, or scopxyz's second plot flag
    int options = 0;             // grid bit / bars bit, or scopxyz's third plot flag
    std::string title = "Scope A.1";

    std::vector<int> ipar() const {
        std::vector<int> p = {window, colour, third, 0, 0, x, y, width, height, tenth, options,
                              static_cast<int>(title.size())};
        for (int c : host_codes(title)) p.push_back(c);
        return p;
    }
};

}  // namespace vexil::test

#endif
