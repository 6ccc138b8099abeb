// SequenceTest.cpp: the run list read as a lab writes it (a spreadsheet's CSV), each fault
// refused naming its row and field, and written back to the same runs.
#include "Sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// Both tests get their QuantMethod from JSON through ParseQuantMethod, so a fault in that parser
// fails here too. The order of the compounds matters, because the tests index a run's amounts by
// it: alpha is 0 and beta 1, but with the internal standard istd takes 1 and beta moves to 2.
QuantMethod Method(bool internalStandard = false)
{
    QuantMethod m;
    std::string error;
    // This piece goes in after the bracket that closes the compounds, so it brings its own leading
    // comma; the compound's piece stands before beta and ends with one. Both are empty without an
    // internal standard, which leaves valid JSON either way.
    const std::string istd = internalStandard ? R"(, "internal_standard": "istd")" : "";
    const std::string istdCompound =
        internalStandard ? R"({"name": "istd", "channel": 0, "retention_s": 45, "window_s": 2},)"
                         : "";
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value. After a failure m is still returned.
    EXPECT_TRUE(ParseQuantMethod(R"({"amount_unit": "mg/L", "response": "area", "model": "linear",
        "weighting": "none", "through_origin": false, "baseline_mode": "drift", "threshold": 1,
        "compounds": [{"name": "alpha", "channel": 0, "retention_s": 30, "window_s": 2}, )" +
                                     istdCompound +
                                     R"({"name": "beta", "channel": 0, "retention_s": 60,
        "window_s": 2}])" + istd + "}",
                                 &m, &error))
        << error;
    return m;
}

} // namespace

TEST(Sequence, ReadsARunListAsASpreadsheetWritesIt)
{
    // A byte order mark, CR LF, a quoted name with a comma, columns in another order, beta's
    // own amount in one standard, an empty line at the end.
    const std::string text = "\xEF\xBB\xBFtype,file,amount,amount_beta,level,replicate_of\r\n"
                             "blank,b1.dat,,,,\r\n"
                             "standard,s1.dat,1,,L1,\r\n"
                             "standard,\"s2, second.dat\",2,2.5,L2,\r\n"
                             "check,c1.dat,1.5,,,\r\n"
                             "unknown,u1.dat,,,,\r\n"
                             "unknown,u2.dat,,,,u1.dat\r\n"
                             "check,c2.dat,1.5,,,c1.dat\r\n"
                             "blank,b2.dat,0,0,,\r\n"
                             "\r\n";
    const QuantMethod method = Method();
    Sequence s;
    std::string error;
    // Fatal on failure, as everything below reads runs by fixed indices.
    ASSERT_TRUE(ParseSequence(text, method, &s, &error)) << error;
    // Eight data lines make eight runs: the empty line at the end is neither a run nor a short
    // row.
    ASSERT_EQ(s.runs.size(), 8u);
    EXPECT_EQ(s.runs[0].type, RunType::Blank);
    // An amount not given is held as NaN, which equals nothing, itself included, so it has to be
    // tested with isnan.
    EXPECT_TRUE(std::isnan(s.runs[0].amounts[0]));
    EXPECT_EQ(s.runs[2].file, "s2, second.dat");
    // The amount column gives every compound 2, then amount_beta replaces beta's with 2.5.
    EXPECT_EQ(s.runs[2].amounts, std::vector<double>({2.0, 2.5}));
    EXPECT_EQ(s.runs[2].level, "L2");
    // Rows count from 1 with the header as row 1, so the run at index 2 is on row 4. The refusals
    // in the next test count the same way.
    EXPECT_EQ(s.runs[2].row, 4);
    EXPECT_EQ(s.runs[3].type, RunType::Check);
    // The amount_beta field is empty here, so beta falls back to the amount column's 1.5.
    EXPECT_EQ(s.runs[3].amounts, std::vector<double>({1.5, 1.5}));
    EXPECT_TRUE(std::isnan(s.runs[4].amounts[1]));
    EXPECT_EQ(s.runs[5].replicateOf, "u1.dat");
    // A group is given as indices into runs, not rows, and is the same whichever member is asked:
    // u1 is 4 and its replicate u2 is 5.
    EXPECT_EQ(s.GroupOf(4), std::vector<int>({4, 5}));
    EXPECT_EQ(s.GroupOf(5), std::vector<int>({4, 5}));
    // Members need not be neighbours: c1 is at 3 and c2, which repeats it, at 6, with the unknowns
    // between them.
    EXPECT_EQ(s.GroupOf(6), std::vector<int>({3, 6}));
    // A run that nothing repeats is a group of one.
    EXPECT_EQ(s.GroupOf(1), std::vector<int>({1}));
    EXPECT_TRUE(std::isnan(s.runs[7].amounts[0])); // a blank's 0 is no amount

    // Written back, it reads as the same runs.
    const std::string written = SequenceCsv(s, method);
    // One standard has 2 for alpha and 2.5 for beta, so a single amount column can't hold the list
    // and a column per compound is added. The comparison runs up to the line feed, so a carriage
    // return before it would fail.
    EXPECT_EQ(written.substr(0, written.find('\n')),
              "file,type,amount,level,replicate_of,amount_alpha,amount_beta");
    Sequence again;
    ASSERT_TRUE(ParseSequence(written, method, &again, &error)) << error << "\n" << written;
    ASSERT_EQ(again.runs.size(), s.runs.size());
    for (size_t i = 0; i < s.runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again.runs[i].file, s.runs[i].file);
        EXPECT_EQ(again.runs[i].type, s.runs[i].type);
        EXPECT_EQ(again.runs[i].level, s.runs[i].level);
        EXPECT_EQ(again.runs[i].replicateOf, s.runs[i].replicateOf);
        // The bound is the two compounds of Method(). The second half of the condition is needed
        // because two missing amounts, both NaN, never compare equal.
        for (size_t k = 0; k < 2; ++k)
            EXPECT_TRUE(again.runs[i].amounts[k] == s.runs[i].amounts[k] ||
                        (std::isnan(again.runs[i].amounts[k]) && std::isnan(s.runs[i].amounts[k])));
    }
    // One amount for every compound is written as one column.
    Sequence plain;
    ASSERT_TRUE(ParseSequence("file,type,amount\ns1.dat,standard,0.1\nu.dat,unknown,\n", method,
                              &plain, &error))
        << error;
    // 0.1 must come back as the text 0.1, not as the longer digits of its nearest double, and the
    // unknown's missing amount as an empty field.
    EXPECT_EQ(SequenceCsv(plain, method),
              "file,type,amount,level,replicate_of\ns1.dat,standard,0.1,,\nu.dat,unknown,,,\n");
}

// Each case is a whole file with one fault, and the full message is compared, so any change of
// wording in ParseSequence has to be made here as well.
TEST(Sequence, RefusesEachFaultNamingRowAndField)
{
    // Cases with a sound header start from this one, so their first run is row 2 and each row
    // needs five fields.
    const std::string head = "file,type,amount,level,replicate_of\n";
    const struct {
        const char* what;
        // A std::string, since one case holds a NUL: it is built with an explicit length, where a
        // plain C string would end at the NUL and lose the rest.
        std::string text;
        std::string error;
    } cases[] = {
        {"empty", "", "not a sequence: no header (file,type,amount,level,replicate_of)"},
        {"header only", head, "not a sequence: a header and no runs"},
        {"no type column", "file,amount\ns1.dat,1\n",
         "header: no type column (file,type,amount,level,replicate_of)"},
        {"unknown column", "file,type,volume\ns1.dat,standard,1\n",
         "header: volume is not a column of a sequence (file,type,amount,level,replicate_of, "
         "amount_COMPOUND)"},
        {"column twice", "file,type,type\ns1.dat,standard,standard\n",
         "header: column type is named twice"},
        {"amount of no compound", "file,type,amount_gamma\ns1.dat,standard,1\n",
         "header: amount_gamma names no compound of the method"},
        {"short row", head + "s1.dat,standard,1\n", "row 2: 3 fields where the header has 5"},
        {"empty file", head + ",standard,1,,\n", "row 2: file: empty"},
        {"control character", head + "s\x01.dat,standard,1,,\n",
         "row 2: file: not a name of UTF-8 text without control characters"},
        {"not UTF-8", head + "s\xff.dat,standard,1,,\n",
         "row 2: file: not a name of UTF-8 text without control characters"},
        {"a file twice", head + "s1.dat,standard,1,,\ns2.dat,standard,2,,\ns1.dat,standard,3,,\n",
         "row 4: file: s1.dat is row 2 already"},
        {"bad type", head + "s1.dat,Standard,1,,\n",
         "row 2: type: \"Standard\"; must be blank, standard, check or unknown"},
        {"no type", head + "s1.dat,,1,,\n",
         "row 2: type: empty; must be blank, standard, check or unknown"},
        {"standard without amount", head + "s1.dat,standard,,,\n",
         "row 2: amount: a standard needs the amount of alpha (amount or amount_alpha)"},
        {"check without amount", head + "c1.dat,check,,,\n",
         "row 2: amount: a check needs the amount of alpha (amount or amount_alpha)"},
        {"bad number", head + "s1.dat,standard,1,5,,\n", "row 2: 6 fields where the header has 5"},
        {"comma decimal", head + "s1.dat,standard,\"1,5\",,\n",
         "row 2: amount: 1,5 is not a number from 0 to 1e9"},
        {"negative", head + "s1.dat,standard,-1,,\n",
         "row 2: amount: -1 is not a number from 0 to 1e9"},
        {"not finite", head + "s1.dat,standard,inf,,\n",
         "row 2: amount: inf is not a number from 0 to 1e9"},
        {"unknown with amount", head + "u.dat,unknown,2,,\n",
         "row 2: amount: an unknown's amount is what is to be found; leave it empty"},
        {"blank with amount", head + "b.dat,blank,0.1,,\n",
         "row 2: amount: a blank holds none of the compounds (0 or empty)"},
        {"check of nothing", head + "c.dat,check,0,,\n",
         "row 2: amount: a check holds some of each compound (a run with none is a blank)"},
        {"one level, two amounts", head + "s1.dat,standard,1,L1,\ns2.dat,standard,2,L1,\n",
         "row 3: level: level L1 holds other amounts in row 2"},
        {"long level", head + "s1.dat,standard,1," + std::string(65, 'L') + ",\n",
         "row 2: level: not a name of at most 64 bytes of UTF-8 text"},
        {"replicate of nothing", head + "u1.dat,unknown,,,u0.dat\n",
         "row 2: replicate_of: u0.dat is no run of the sequence"},
        {"replicate of itself", head + "u1.dat,unknown,,,u1.dat\n",
         "row 2: replicate_of: names its own row"},
        {"replicate of a replicate",
         head + "u1.dat,unknown,,,\nu2.dat,unknown,,,u1.dat\n"
                "u3.dat,unknown,,,u2.dat\n",
         "row 4: replicate_of: u2.dat (row 3) repeats another itself; name the first "
         "injection, u1.dat"},
        {"replicate of another kind", head + "c1.dat,check,1,,\nu2.dat,unknown,,,c1.dat\n",
         "row 3: replicate_of: c1.dat (row 2) is a check, this run an unknown"},
        {"replicate standard", head + "s1.dat,standard,1,,\ns2.dat,standard,1,,s1.dat\n",
         "row 3: replicate_of: only an unknown or a check is a replicate (standards are each "
         "measured for their own sake)"},
        {"checks of other amounts", head + "c1.dat,check,1,,\nc2.dat,check,2,,c1.dat\n",
         "row 3: replicate_of: the check c1.dat (row 2) holds other amounts"},
        {"quote inside", head + "s\"1.dat,standard,1,,\n",
         "row 2: a quote inside an unquoted field"},
        {"unterminated quote", head + "\"s1.dat,standard,1,,\n",
         "row 2: a quoted field has no end"},
        {"NUL", head + std::string("s1.dat\0,standard,1,,\n", 20),
         "not a sequence: the file holds NUL bytes"},
    };
    const QuantMethod method = Method();
    // The two decimal comma cases fail at different steps. Unquoted, 1,5 splits into two fields
    // and the row has 6 against the header's 5; quoted, it stays one field and is refused as a
    // number. The long level is 65 bytes, one over the limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that no message left by the case before can match.
        Sequence s;
        std::string error;
        EXPECT_FALSE(ParseSequence(c.text, method, &s, &error));
        EXPECT_EQ(error, c.error);
    }
    // The internal standard has no amount to give.
    Sequence s;
    std::string error;
    // Unlike amount_gamma above, amount_istd does name a compound of this method, so it is refused
    // with a reason of its own.
    EXPECT_FALSE(
        ParseSequence("file,type,amount_istd\ns1.dat,standard,1\n", Method(true), &s, &error));
    EXPECT_EQ(error, "header: amount_istd is the internal standard's, which has no amount");
    EXPECT_TRUE(ParseSequence(head + "s1.dat,standard,1,,\n", Method(true), &s, &error)) << error;
    // The amount column's 1 is not given to the internal standard, which sits at index 1 between
    // alpha and beta and stays NaN.
    EXPECT_TRUE(std::isnan(s.runs[0].amounts[1]));
}
