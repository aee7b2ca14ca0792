// Expression evaluation.  The text is read into tokens (numbers,
// operators, parentheses, function names) and checked; then every pair of
// parentheses is a group whose value is its numbers combined from left to
// right, with the functions written just before its "(" applied to it.
// Groups are evaluated deepest first and, at one depth, from the left, so
// of several faults the one in the deepest, leftmost group is reported.
// Evaluation is linear in the length of the text and uses no recursion, so
// any line, however long or deeply nested, ends in a value or a message.
#include "calc/calc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A token's kind: a number, one of the operators and parentheses (the
// character itself), or a function of the table.
constexpr char NUMBER = 'n';
constexpr char FUNCTION = 'f';
constexpr char VALUE_OF_GROUP = 'g'; // an element standing for a nested group's value

constexpr double DEGREE = 0.017453292519943295; // radians in a degree

// Recognised in this order, each as a prefix of the remaining text: a
// longer name comes before a shorter one it begins with.
const char* const function_names[] = {
    "sinh",    "cosh",    "tanh",    "sind",   "cosd",   "tand",   "cotd",
    "secd",    "cscd",    "sin",     "cos",    "tan",    "cot",    "sec",
    "csc",     "arcsind", "arccosd", "arctand", "arcsin", "arccos", "arctan",
    "sqrt",    "fact",    "exp",     "ln",     "log",    "int",    "abs",
};
constexpr int FUNCTION_COUNT = sizeof function_names / sizeof function_names[0];

enum function_index {
    F_SINH, F_COSH, F_TANH, F_SIND, F_COSD, F_TAND, F_COTD, F_SECD, F_CSCD, F_SIN, F_COS,
    F_TAN, F_COT, F_SEC, F_CSC, F_ARCSIND, F_ARCCOSD, F_ARCTAND, F_ARCSIN, F_ARCCOS,
    F_ARCTAN, F_SQRT, F_FACT, F_EXP, F_LN, F_LOG, F_INT, F_ABS,
};
static_assert(F_ABS + 1 == FUNCTION_COUNT, "one index per function name");

// One token of the expression.
struct token {
    char kind;    // NUMBER, FUNCTION or the operator or parenthesis itself
    int function; // FUNCTION: its index in function_names
    double value; // NUMBER: its value
};

// One element of a group: a token that stands in it, or a nested group.
struct element {
    char kind;    // NUMBER, FUNCTION, an operator, or VALUE_OF_GROUP
    int index;    // FUNCTION: the function; VALUE_OF_GROUP: the group
    double value; // NUMBER: its value
    int next;     // the group's following element, -1 after its last
};

// One pair of parentheses (group 0: the whole expression).
struct group {
    int depth;          // 1 for the whole expression, one more per "(" around it
    int first, last;    // its elements, -1 when it has none
    int functions;      // first token of the functions written just before its "("
    int function_count; // how many; applied from the last (the nearest) first
    double value;       // once evaluated
};

// What one evaluation works in, released at its end.
struct work {
    token* tokens;
    int token_count;
    element* elements;
    int element_count;
    group* groups;
    int group_count;
    int* order; // group indices in the order they are evaluated
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_operator(char c)
{
    return strchr("()*+-/^", c) != nullptr && c != '\0';
}

// The length of the decimal number at text (digits with an optional
// fraction, then an optional exponent), 0 when no digit is there.
int number_length(const char* text, int length)
{
    int at = 0, digits = 0;
    while (at < length && is_digit(text[at]))
        at++, digits++;
    if (at < length && text[at] == '.') {
        at++;
        while (at < length && is_digit(text[at]))
            at++, digits++;
    }
    if (digits == 0)
        return 0;
    if (at < length && folded(text[at]) == 'e') {
        int e = at + 1;
        if (e < length && (text[e] == '+' || text[e] == '-'))
            e++;
        if (e < length && is_digit(text[e])) {
            while (e < length && is_digit(text[e]))
                e++;
            at = e;
        }
    }
    return at;
}

// The value of the number of `length` characters at text; false when it
// lies beyond the range of a double.
bool number_value(const char* text, int length, double* value)
{
    char* copy = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
    memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    *value = strtod(copy, nullptr);
    release(copy);
    return std::isfinite(*value);
}

// The function whose name the text begins with, -1 when none.
int function_at(const char* text, int length)
{
    for (int f = 0; f < FUNCTION_COUNT; f++) {
        int n = static_cast<int>(strlen(function_names[f]));
        if (n > length)
            continue;
        int i = 0;
        while (i < n && folded(text[i]) == function_names[f][i])
            i++;
        if (i == n)
            return f;
    }
    return -1;
}

// Reads the expression into tokens (tokens null: only counts them).
// Answers the count, or -1 with *message saying why.
int read_tokens(const char* text, int length, token* tokens, const char** message)
{
    int count = 0;
    int at = 0;
    while (at < length) {
        char c = text[at];
        if (c == ' ' || c == '\t') {
            at++;
            continue;
        }
        token t = {c, 0, 0};
        if (is_operator(c)) {
            at++;
        } else if (is_digit(c) || c == '.') {
            int n = number_length(text + at, length - at);
            if (n == 0 || (tokens && !number_value(text + at, n, &t.value))) {
                *message = "Bad number.";
                return -1;
            }
            t.kind = NUMBER;
            at += n;
        } else {
            int f = function_at(text + at, length - at);
            if (f < 0) {
                *message = "Bad function.";
                return -1;
            }
            t.kind = FUNCTION;
            t.function = f;
            at += static_cast<int>(strlen(function_names[f]));
        }
        if (tokens)
            tokens[count] = t;
        count++;
    }
    return count;
}

void append_element(work& w, int g, element e)
{
    e.next = -1;
    int index = w.element_count++;
    w.elements[index] = e;
    group& to = w.groups[g];
    if (to.last >= 0)
        w.elements[to.last].next = index;
    else
        to.first = index;
    to.last = index;
}

// Puts the functions held back since token `from` into group g as
// elements of their own: no "(" followed them.
void flush_functions(work& w, int g, int from, int count)
{
    for (int i = 0; i < count; i++)
        append_element(w, g, element{FUNCTION, w.tokens[from + i].function, 0, -1});
}

// Builds the groups and their elements.  A ")" that closes more than was
// opened is "Bad parentheses."; groups still open at the end are closed
// there.  stack holds the open groups, innermost last.
const char* build_groups(work& w, int* stack)
{
    int open = 0;
    w.groups[0] = group{1, -1, -1, 0, 0, 0};
    w.group_count = 1;
    stack[open++] = 0;
    int held = 0, held_from = 0; // functions not yet placed
    for (int i = 0; i < w.token_count; i++) {
        const token& t = w.tokens[i];
        int g = stack[open - 1];
        if (t.kind == FUNCTION) {
            if (held == 0)
                held_from = i;
            held++;
            continue;
        }
        if (t.kind == '(') {
            int child = w.group_count++;
            w.groups[child] = group{open + 1, -1, -1, held_from, held, 0};
            append_element(w, g, element{VALUE_OF_GROUP, child, 0, -1});
            stack[open++] = child;
            held = 0;
            continue;
        }
        flush_functions(w, g, held_from, held);
        held = 0;
        if (t.kind == ')') {
            if (open == 1)
                return "Bad parentheses.";
            open--;
        } else if (t.kind == NUMBER) {
            append_element(w, g, element{NUMBER, 0, t.value, -1});
        } else {
            append_element(w, g, element{t.kind, 0, 0, -1});
        }
    }
    flush_functions(w, stack[open - 1], held_from, held);
    return nullptr;
}

// The groups deepest first and, at one depth, in the order of their "(".
void order_groups(work& w, int* per_depth)
{
    int deepest = 0;
    for (int g = 0; g < w.group_count; g++)
        if (w.groups[g].depth > deepest)
            deepest = w.groups[g].depth;
    for (int d = 0; d <= deepest + 1; d++)
        per_depth[d] = 0;
    for (int g = 0; g < w.group_count; g++)
        per_depth[deepest - w.groups[g].depth + 1]++;
    for (int d = 1; d <= deepest + 1; d++)
        per_depth[d] += per_depth[d - 1];
    for (int g = 0; g < w.group_count; g++)
        w.order[per_depth[deepest - w.groups[g].depth]++] = g;
}

// Whether x is a whole multiple of 90 (*odd: an odd one).
bool multiple_of_90(double x, bool* odd)
{
    double k = std::trunc(x / 90);
    *odd = std::fmod(k, 2) != 0;
    return x - 90 * k == 0;
}

// Applies function f to *v; the message when it refuses.
const char* apply_function(int f, double* v)
{
    double x = *v;
    bool odd = false;
    bool ninety = multiple_of_90(x, &odd);
    double r = 0;
    const char* refusal = nullptr; // what an infinite result says
    switch (f) {
    case F_SINH: refusal = "Bad hyperbolic sine."; r = std::sinh(x); break;
    case F_COSH: refusal = "Bad hyperbolic cosine."; r = std::cosh(x); break;
    case F_TANH: r = std::tanh(x); break;
    case F_SIND: r = std::sin(x * DEGREE); break;
    case F_COSD: r = std::cos(x * DEGREE); break;
    case F_TAND:
    case F_TAN:
        if (ninety && odd)
            return "Bad tangent.";
        refusal = "Bad tangent.";
        r = std::tan(f == F_TAND ? x * DEGREE : x);
        break;
    case F_COTD:
    case F_COT:
        if (ninety && !odd)
            return "Bad cotangent.";
        refusal = "Bad cotangent.";
        r = 1 / std::tan(f == F_COTD ? x * DEGREE : x);
        break;
    case F_SECD:
    case F_SEC:
        if (ninety && odd)
            return "Bad secant.";
        refusal = "Bad secant.";
        r = 1 / std::cos(f == F_SECD ? x * DEGREE : x);
        break;
    case F_CSCD:
    case F_CSC:
        if (ninety && !odd)
            return "Bad cosecant.";
        refusal = "Bad cosecant.";
        r = 1 / std::sin(f == F_CSCD ? x * DEGREE : x);
        break;
    case F_SIN: r = std::sin(x); break;
    case F_COS: r = std::cos(x); break;
    case F_ARCSIND:
    case F_ARCSIN:
        if (x < -1 || x > 1)
            return "Bad arcsin.";
        r = std::asin(x) / (f == F_ARCSIND ? DEGREE : 1);
        break;
    case F_ARCCOSD:
    case F_ARCCOS:
        if (x < -1 || x > 1)
            return "Bad arccos.";
        r = std::acos(x) / (f == F_ARCCOSD ? DEGREE : 1);
        break;
    case F_ARCTAND: r = std::atan(x) / DEGREE; break;
    case F_ARCTAN: r = std::atan(x); break;
    case F_SQRT:
        if (x < 0)
            return "Square root of negative value.";
        r = std::sqrt(x);
        break;
    case F_FACT: {
        if (x <= -1)
            return "Factorial of negative value.";
        if (x >= 34)
            return "Factorial of value that is too large.";
        r = 1;
        for (double n = std::trunc(x); n > 1; n--)
            r *= n;
        break;
    }
    case F_EXP: refusal = "Bad exponentiation."; r = std::exp(x); break;
    case F_LN:
        if (x <= 0)
            return "Log of non-positive value.";
        r = std::log(x);
        break;
    case F_LOG:
        if (x <= 0)
            return "Log(base 10) of non-positive value.";
        r = std::log10(x);
        break;
    case F_INT: r = std::trunc(x); break;
    case F_ABS: r = std::fabs(x); break;
    }
    if (!std::isfinite(r))
        return refusal ? refusal : "Result too large.";
    *v = r;
    return nullptr;
}

// Whether element e holds a number (a literal or a group's value).
bool holds_number(const work& w, int e)
{
    return e >= 0 && (w.elements[e].kind == NUMBER || w.elements[e].kind == VALUE_OF_GROUP);
}

double number_of(const work& w, int e)
{
    const element& x = w.elements[e];
    return x.kind == NUMBER ? x.value : w.groups[x.index].value;
}

// Combines the operator with v and n.
const char* apply_operator(char op, double* v, double n)
{
    double r = 0;
    switch (op) {
    case '+': r = *v + n; break;
    case '-': r = *v - n; break;
    case '*': r = *v * n; break;
    case '/':
        if (n == 0)
            return "Divide by zero.";
        r = *v / n;
        break;
    case '^':
        if ((*v == 0 && n <= 0) || (*v < 0 && n != std::trunc(n)))
            return "Illegal exponentiation.";
        r = std::pow(*v, n);
        break;
    default: return "Bad function."; // a function where an operator belongs
    }
    if (!std::isfinite(r))
        return "Result too large.";
    *v = r;
    return nullptr;
}

// The value of group g (its nested groups already evaluated), with its
// functions applied.
const char* evaluate_group(work& w, int g)
{
    group& gr = w.groups[g];
    double v = 0;
    bool defined = true; // a function not before "(" has no value
    int e = gr.first;
    if (e >= 0) {
        char kind = w.elements[e].kind;
        int after = w.elements[e].next;
        if (kind == '-') {
            if (after < 0)
                return "Operator not followed by number.";
            if (!holds_number(w, after))
                return "Two operators with no number between.";
            v = -number_of(w, after);
            e = w.elements[after].next;
        } else if (holds_number(w, e)) {
            v = number_of(w, e);
            e = after;
        } else if (kind == FUNCTION) {
            defined = false;
            e = after;
        } else {
            return "Operator not preceded by number.";
        }
    }
    while (e >= 0) {
        const element& op = w.elements[e];
        int operand = op.next;
        if (holds_number(w, e))
            return "Two numbers with no operator between.";
        if (operand < 0)
            return "Operator not followed by number.";
        if (!holds_number(w, operand))
            return "Two operators with no number between.";
        const char* message = apply_operator(op.kind, &v, number_of(w, operand));
        if (message)
            return message;
        e = w.elements[operand].next;
    }
    if (!defined)
        return "Bad function.";
    for (int i = gr.function_count - 1; i >= 0; i--) {
        const char* message = apply_function(w.tokens[gr.functions + i].function, &v);
        if (message)
            return message;
    }
    gr.value = v;
    return nullptr;
}

// Evaluates tokens; the message, or null with *value set.
const char* evaluate(work& w, double* value)
{
    size_t n = static_cast<size_t>(w.token_count) + 1;
    w.elements = static_cast<element*>(allocate(n * sizeof(element)));
    w.groups = static_cast<group*>(allocate(n * sizeof(group)));
    w.order = static_cast<int*>(allocate(n * sizeof(int)));
    int* scratch = static_cast<int*>(allocate((n + 2) * sizeof(int)));
    w.element_count = 0;
    const char* message = build_groups(w, scratch);
    if (!message) {
        order_groups(w, scratch);
        for (int i = 0; i < w.group_count && !message; i++)
            message = evaluate_group(w, w.order[i]);
    }
    *value = w.groups[0].value;
    release(scratch);
    release(w.order);
    release(w.groups);
    release(w.elements);
    return message;
}

int give(char* output, int size, const char* text, int result)
{
    if (output && size > 0)
        snprintf(output, static_cast<size_t>(size), "%s", text);
    return result;
}

} // namespace

int calculate(const char* text, int length, char* output, int size)
{
    if (!text || length <= 0)
        return give(output, size, "Nothing to calculate.", CALC_ERROR);
    const void* equals = memchr(text, '=', static_cast<size_t>(length));
    if (equals)
        length = static_cast<int>(static_cast<const char*>(equals) - text);

    const char* message = nullptr;
    int count = read_tokens(text, length, nullptr, &message);
    if (count < 0)
        return give(output, size, message, CALC_ERROR);
    work w = {};
    w.tokens = static_cast<token*>(allocate((static_cast<size_t>(count) + 1) * sizeof(token)));
    w.token_count = read_tokens(text, length, w.tokens, &message);
    double value = 0;
    if (w.token_count >= 0)
        message = evaluate(w, &value);
    release(w.tokens);
    if (message)
        return give(output, size, message, CALC_ERROR);
    char shown[CALC_OUTPUT_SIZE];
    snprintf(shown, sizeof shown, "%f", value);
    return give(output, size, shown, 0);
}
