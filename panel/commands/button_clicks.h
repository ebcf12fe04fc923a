// The click handlers of the panel's buttons and key labels.
#pragma once

namespace gm {

void Command1Click();  // "&Park"
void Command2Click();  // "Get Data and MARK"
void Command3Click();  // "&Home Command": two homings
void Command6Click();  // "MARK "
void Command7Click();  // "&Reset Parameters"
void Label8Click();    // laser key
void Label9Click();    // vacuum key
void Label10Click();   // rotate and mark key
void Label11Click();   // camera view key
void Label12Click();   // lights key

}  // namespace gm
