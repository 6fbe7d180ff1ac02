#pragma once
// Makes the C++ global locale use a decimal comma for one scope, then restores both the C++
// and the C locale (restoring a named C++ locale also resets the C one).

#include <clocale>
#include <locale>
#include <string>

class CommaLocale {
public:
    CommaLocale()
        : m_cName(std::setlocale(LC_ALL, nullptr)),
          m_saved(std::locale::global(std::locale(std::locale::classic(), new CommaPoint)))
    {
    }
    ~CommaLocale()
    {
        std::locale::global(m_saved);
        std::setlocale(LC_ALL, m_cName.c_str());
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

private:
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    std::string m_cName;
    std::locale m_saved;
};
