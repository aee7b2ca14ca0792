// The calculator: every operator, the left-to-right rule, the functions in
// radians and degrees, every message, and texts no expression is made of
// (overflow, a number of ten thousand digits, deep nesting) that must end
// in a message rather than a crash or a wrong number.
#include "calc/calc.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct calculated {
    int result;
    std::string output;
};

calculated calc_of(const std::string& text)
{
    char output[CALC_OUTPUT_SIZE];
    int result = calculate(text.data(), static_cast<int>(text.size()), output, sizeof output);
    return {result, output};
}

struct calc_case {
    const char* text;
    const char* expected; // the value with six decimals, or the message
};

void expect_cases(const std::vector<calc_case>& cases, int result)
{
    for (const calc_case& c : cases) {
        calculated got = calc_of(c.text);
        EXPECT_EQ(got.output, c.expected) << "text: " << c.text;
        EXPECT_EQ(got.result, result) << "text: " << c.text;
    }
}

TEST(Calculator, Values)
{
    expect_cases({
        {"2+3*4", "20.000000"},          // no precedence: left to right
        {"2+(3*4)", "14.000000"},
        {"7-2-1", "4.000000"},
        {"8/2/2", "2.000000"},
        {"2^3^2", "64.000000"},
        {"-3^2", "9.000000"},            // the minus belongs to the number
        {"(-8)^3", "-512.000000"},
        {"2^(-1)", "0.500000"},
        {"sqrt(16", "4.000000"},         // the missing ")" supplied
        {"((1+2)*(3+4", "21.000000"},
        {"sind(30)", "0.500000"},
        {"cosd(60)", "0.500000"},
        {"arcsind(1)", "90.000000"},
        {"arccosd(0)", "90.000000"},
        {"arctand(1)", "45.000000"},
        {"tand(45)", "1.000000"},
        {"cotd(45)", "1.000000"},
        {"secd(60)", "2.000000"},
        {"cscd(30)", "2.000000"},
        {"sin(0)+cos(0)+tan(0)", "1.000000"},
        {"arcsin(1)", "1.570796"},
        {"arccos(1)", "0.000000"},
        {"arctan(1)*4", "3.141593"},
        {"cot(1)", "0.642093"},
        {"sec(1)", "1.850816"},
        {"csc(1)", "1.188395"},
        {"sinh(1)", "1.175201"},
        {"cosh(1)", "1.543081"},
        {"tanh(1)", "0.761594"},
        {"fact(5)", "120.000000"},
        {"fact(4.9)", "24.000000"},      // truncated first
        {"fact(-0.5)", "1.000000"},
        {"fact(0)", "1.000000"},
        {"exp(1)", "2.718282"},
        {"ln(exp(2))", "2.000000"},
        {"log(1000)", "3.000000"},
        {"int(-2.7)", "-2.000000"},
        {"int(1e10)", "10000000000.000000"}, // beyond 32 bits: still truncated
        {"abs(-2.5)", "2.500000"},
        {"sin(sqrt(4))", "0.909297"},
        {"sin sqrt(4)", "0.909297"},     // functions before "(" apply nearest first
        {"1e3/4", "250.000000"},
        {".5+1.", "1.500000"},
        {"1E+2", "100.000000"},
        {"SQRT(2) = 1.41", "1.414214"},  // up to "=", upper case folded
        {"= 5", "0.000000"},             // nothing before the "="
        {"()", "0.000000"},
        {"2*()", "0.000000"},
        {"  \t ", "0.000000"},
        {"1e-400", "0.000000"},          // below the range of a double: 0
    }, 0);
}

TEST(Calculator, EveryMessage)
{
    expect_cases({
        {"", "Nothing to calculate."},
        {".", "Bad number."},
        {".e5", "Bad number."},
        {"1e400", "Bad number."},        // beyond the range of a double
        {"2,5", "Bad function."},
        {"pi", "Bad function."},
        {"0x10", "Bad function."},       // decimal numbers only
        {"2)", "Bad parentheses."},
        {"2)+(3", "Bad parentheses."},
        {"sin 30", "Two numbers with no operator between."},
        {"1.5.5", "Two numbers with no operator between."},
        {"(1)(2)", "Two numbers with no operator between."},
        {"2+", "Operator not followed by number."},
        {"-", "Operator not followed by number."},
        {"2*-3", "Two operators with no number between."},
        {"--3", "Two operators with no number between."},
        {"*3", "Operator not preceded by number."},
        {"1/0", "Divide by zero."},
        {"1/(2-2)", "Divide by zero."},
        {"0^0", "Illegal exponentiation."},
        {"0^-1", "Two operators with no number between."},
        {"0^(-1)", "Illegal exponentiation."},
        {"(-8)^(1/3)", "Illegal exponentiation."},
        {"tand(90)", "Bad tangent."},
        {"tand(-270)", "Bad tangent."},
        {"tan(90)", "Bad tangent."},
        {"cotd(0)", "Bad cotangent."},
        {"cotd(180)", "Bad cotangent."},
        {"cot(0)", "Bad cotangent."},
        {"secd(90)", "Bad secant."},
        {"sec(270)", "Bad secant."},
        {"cscd(360)", "Bad cosecant."},
        {"csc(0)", "Bad cosecant."},
        {"arcsin(1.5)", "Bad arcsin."},
        {"arcsind(-2)", "Bad arcsin."},
        {"arccos(2)", "Bad arccos."},
        {"arccosd(-1.01)", "Bad arccos."},
        {"sinh(1000)", "Bad hyperbolic sine."},
        {"cosh(-1000)", "Bad hyperbolic cosine."},
        {"exp(710)", "Bad exponentiation."},
        {"sqrt(-1)", "Square root of negative value."},
        {"fact(-1)", "Factorial of negative value."},
        {"fact(34)", "Factorial of value that is too large."},
        {"ln(0)", "Log of non-positive value."},
        {"log(-1)", "Log(base 10) of non-positive value."},
        // A function that stands before no "(" has no value.
        {"sin", "Bad function."},
        {"sin+1", "Bad function."},
        {"2 sin 3", "Bad function."},
        // Results beyond the range of a double.
        {"1e308*10", "Result too large."},
        {"10^400", "Result too large."},
        {"1e300/1e-300", "Result too large."},
        {"csc(1e-320)", "Bad cosecant."},
        // Of several faults, the deepest group's comes first.
        {"1/0+((2*-3))", "Two operators with no number between."},
        {"(1/0)+(2*-3)", "Divide by zero."},
        {"sqrt(-1)+1/0", "Square root of negative value."},
        {"1/0+sqrt(-1", "Square root of negative value."},
        // Reading comes before everything else.
        {"(1/0)+2)", "Bad parentheses."},
        {"1/0+$", "Bad function."},
    }, CALC_ERROR);
    char output[CALC_OUTPUT_SIZE];
    EXPECT_EQ(calculate(nullptr, 0, output, sizeof output), CALC_ERROR);
    EXPECT_STREQ(output, "Nothing to calculate.");
}

// Texts no expression is made of: whatever their size they end in a value
// written in full or a message.
TEST(Calculator, LargeTexts)
{
    std::string digits(10000, '7');
    EXPECT_EQ(calc_of(digits).output, "Bad number.");
    EXPECT_EQ(calc_of("0." + digits).output, "0.777778");
    std::string largest = std::string("17976931348623157") + std::string(292, '0');
    calculated big = calc_of(largest);
    EXPECT_EQ(big.result, 0);
    EXPECT_EQ(big.output.size(), 309u + 7u);
    EXPECT_EQ(calc_of("-" + largest).output.size(), 310u + 7u);

    std::string nested = std::string(100000, '(') + "1+2" + std::string(100000, ')') + "*3";
    EXPECT_EQ(calc_of(nested).output, "9.000000");
    EXPECT_EQ(calc_of(std::string(200000, '(')).output, "0.000000");
    std::string sum;
    for (int i = 0; i < 100000; i++)
        sum += "1+";
    EXPECT_EQ(calc_of(sum + "1").output, "100001.000000");
    EXPECT_EQ(calc_of(sum).output, "Operator not followed by number.");
    std::string functions;
    for (int i = 0; i < 50000; i++)
        functions += "abs ";
    EXPECT_EQ(calc_of(functions + "(-2)").output, "2.000000");
}

// A line may hold any byte: a NUL or a byte above 127 is no part of an
// expression.
TEST(Calculator, BytesThatAreNoExpression)
{
    EXPECT_EQ(calc_of(std::string("1+\0", 3)).output, "Bad function.");
    EXPECT_EQ(calc_of("2\xe9").output, "Bad function.");
    // The output is cut to the room given, never overrun.
    char small[4];
    EXPECT_EQ(calculate("12345", 5, small, sizeof small), 0);
    EXPECT_STREQ(small, "123");
}

} // namespace
