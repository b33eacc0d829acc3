<?xml version="1.0"?>
<program>
  <uses unit="unit1.pas">
    <program>
      <var pos="1:5">
        <ident text="u" pos="1:6"/>
        <type text="Integer" pos="1:15"/>
      </var>
      <compoundstmt pos="2:1"/>
      <types/>
    </program>
  </uses>
  <const pos="5:3">
    <ident text="Max" pos="5:6"/>
    <expr pos="5:9" pos1="5:11">
      <number text="10" pos="5:11"/>
    </expr>
  </const>
  <const pos="6:3">
    <ident text="Name" pos="6:7"/>
    <expr pos="6:10" pos1="6:25">
      <string text="'Quil'" pos="6:16"/>
      <op text="+" pos="6:18"/>
      <string text="'&#13;&#10;'" pos="6:25"/>
    </expr>
  </const>
  <var pos="8:3">
    <ident text="i" pos="8:4"/>
    <ident text="j" pos="8:7"/>
    <type text="Integer" pos="8:16"/>
  </var>
  <var pos="9:3">
    <ident text="s" pos="9:4"/>
    <type text="String" pos="9:12"/>
    <init pos="9:13">
      <expr pos="9:15" pos1="9:21">
        <string text="'a'b'" pos="9:21"/>
      </expr>
    </init>
  </var>
  <var pos="10:3">
    <ident text="a" pos="10:4"/>
    <array pos="10:6">
      <dim pos="10:12">
        <expr pos="10:12" pos1="10:13">
          <number text="0" pos="10:13"/>
        </expr>
        <expr pos="10:15" pos1="10:16">
          <number text="9" pos="10:16"/>
        </expr>
      </dim>
      <dim pos="10:18">
        <expr pos="10:18" pos1="10:19">
          <number text="1" pos="10:19"/>
        </expr>
        <expr pos="10:21" pos1="10:22">
          <number text="2" pos="10:22"/>
        </expr>
      </dim>
    </array>
    <type text="Integer" pos="10:34"/>
  </var>
  <var pos="11:3">
    <ident text="b" pos="11:4"/>
    <array pos="11:6"/>
    <type text="Variant" pos="11:22"/>
  </var>
  <procedure pos="12:1">
    <name text="Show" pos="12:15"/>
    <parameters pos="12:15">
      <var pos="12:22">
        <ident text="Msg" pos="12:25"/>
        <type text="String" pos="12:33"/>
      </var>
      <varparams pos="12:35"/>
      <var pos="12:39">
        <ident text="Count" pos="12:44"/>
        <type text="Integer" pos="12:53"/>
      </var>
    </parameters>
    <var pos="13:5">
      <ident text="k" pos="13:6"/>
      <type text="Integer" pos="13:15"/>
    </var>
    <compoundstmt pos="14:1">
      <assignstmt pos="15:3">
        <dsgn pos="15:3">
          <node text="Count" pos="15:8"/>
        </dsgn>
        <expr pos="15:12" pos1="15:21">
          <dsgn pos="15:12">
            <node text="Count" pos="15:17"/>
          </dsgn>
          <op text="+" pos="15:19"/>
          <number text="1" pos="15:21"/>
        </expr>
      </assignstmt>
    </compoundstmt>
  </procedure>
  <function pos="17:1">
    <name text="Twice" pos="17:15"/>
    <parameters pos="17:15">
      <var pos="17:16">
        <ident text="x" pos="17:17"/>
        <type text="Extended" pos="17:27"/>
      </var>
    </parameters>
    <type text="Extended" pos="17:38"/>
    <compoundstmt pos="18:1">
      <assignstmt pos="19:3">
        <dsgn pos="19:3">
          <node text="Result" pos="19:9"/>
        </dsgn>
        <expr pos="19:13" pos1="19:18">
          <dsgn pos="19:13">
            <node text="x" pos="19:14"/>
          </dsgn>
          <op text="*" pos="19:16"/>
          <number text="2" pos="19:18"/>
        </expr>
      </assignstmt>
    </compoundstmt>
  </function>
  <compoundstmt pos="21:1">
    <assignstmt pos="22:3">
      <dsgn pos="22:3">
        <node text="i" pos="22:4"/>
      </dsgn>
      <expr pos="22:8" pos1="22:52">
        <op text="unminus" pos="22:9"/>
        <number text="1" pos="22:10"/>
        <op text="+" pos="22:12"/>
        <number text="2" pos="22:14"/>
        <op text="*" pos="22:16"/>
        <op text="(" pos="22:18"/>
        <expr pos="22:18" pos1="22:23">
          <number text="3" pos="22:19"/>
          <op text="-" pos="22:21"/>
          <number text="4" pos="22:23"/>
        </expr>
        <op text=")" pos="22:24"/>
        <op text="div" pos="22:28"/>
        <number text="5" pos="22:30"/>
        <op text="mod" pos="22:34"/>
        <number text="6" pos="22:36"/>
        <op text="shl" pos="22:40"/>
        <number text="1" pos="22:42"/>
        <op text="shr" pos="22:46"/>
        <number text="1" pos="22:48"/>
        <op text="/" pos="22:50"/>
        <number text="2" pos="22:52"/>
      </expr>
    </assignstmt>
    <assignstmt pos="23:3">
      <dsgn pos="23:3">
        <node text="s" pos="23:4"/>
      </dsgn>
      <expr pos="23:8" pos1="23:15">
        <string text="'x'" pos="23:11"/>
        <op text="+" pos="23:13"/>
        <dsgn pos="23:14">
          <node text="s" pos="23:15"/>
        </dsgn>
      </expr>
    </assignstmt>
    <ifstmt pos="24:3">
      <expr pos="24:6" pos1="24:55">
        <op text="(" pos="24:7"/>
        <expr pos="24:7" pos1="24:13">
          <dsgn pos="24:7">
            <node text="i" pos="24:8"/>
          </dsgn>
          <op text="&#62;=" pos="24:11"/>
          <number text="0" pos="24:13"/>
        </expr>
        <op text=")" pos="24:14"/>
        <op text="and" pos="24:18"/>
        <op text="not" pos="24:22"/>
        <op text="(" pos="24:24"/>
        <expr pos="24:24" pos1="24:30">
          <dsgn pos="24:24">
            <node text="i" pos="24:25"/>
          </dsgn>
          <op text="&#60;&#62;" pos="24:28"/>
          <number text="1" pos="24:30"/>
        </expr>
        <op text=")" pos="24:31"/>
        <op text="or" pos="24:34"/>
        <op text="(" pos="24:36"/>
        <expr pos="24:36" pos1="24:42">
          <dsgn pos="24:36">
            <node text="i" pos="24:37"/>
          </dsgn>
          <op text="&#60;=" pos="24:40"/>
          <number text="2" pos="24:42"/>
        </expr>
        <op text=")" pos="24:43"/>
        <op text="xor" pos="24:47"/>
        <op text="(" pos="24:49"/>
        <expr pos="24:49" pos1="24:54">
          <dsgn pos="24:49">
            <node text="i" pos="24:50"/>
          </dsgn>
          <op text="&#62;" pos="24:52"/>
          <number text="3" pos="24:54"/>
        </expr>
        <op text=")" pos="24:55"/>
      </expr>
      <thenstmt pos="24:61">
        <callstmt pos="24:61">
          <dsgn pos="24:61">
            <node text="Show" pos="24:65"/>
            <expr pos="24:66" pos1="24:67">
              <dsgn pos="24:66">
                <node text="s" pos="24:67"/>
              </dsgn>
            </expr>
            <expr pos="24:69" pos1="24:70">
              <dsgn pos="24:69">
                <node text="i" pos="24:70"/>
              </dsgn>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
      <elsestmt pos="24:77">
        <exit pos="24:77"/>
      </elsestmt>
    </ifstmt>
    <casestmt pos="25:3">
      <expr pos="25:8" pos1="25:9">
        <dsgn pos="25:8">
          <node text="i" pos="25:9"/>
        </dsgn>
      </expr>
      <caseselector pos="26:5">
        <set pos="26:5">
          <expr pos="26:5" pos1="26:6">
            <number text="1" pos="26:6"/>
          </expr>
          <expr pos="26:8" pos1="26:9">
            <number text="2" pos="26:9"/>
          </expr>
        </set>
        <assignstmt pos="26:11">
          <dsgn pos="26:11">
            <node text="j" pos="26:12"/>
          </dsgn>
          <expr pos="26:16" pos1="26:17">
            <number text="1" pos="26:17"/>
          </expr>
        </assignstmt>
      </caseselector>
      <caseselector pos="27:5">
        <set pos="27:5">
          <expr pos="27:5" pos1="27:6">
            <number text="3" pos="27:6"/>
          </expr>
          <range text="." pos="27:7"/>
          <expr pos="27:8" pos1="27:9">
            <number text="5" pos="27:9"/>
          </expr>
        </set>
        <assignstmt pos="27:11">
          <dsgn pos="27:11">
            <node text="j" pos="27:12"/>
          </dsgn>
          <expr pos="27:16" pos1="27:17">
            <number text="2" pos="27:17"/>
          </expr>
        </assignstmt>
      </caseselector>
      <assignstmt pos="29:5">
        <dsgn pos="29:5">
          <node text="j" pos="29:6"/>
        </dsgn>
        <expr pos="29:10" pos1="29:11">
          <number text="3" pos="29:11"/>
        </expr>
      </assignstmt>
    </casestmt>
    <forstmt pos="31:3">
      <ident text="i" pos="31:8"/>
      <expr pos="31:12" pos1="31:13">
        <number text="0" pos="31:13"/>
      </expr>
      <expr pos="31:17" pos1="31:18">
        <number text="9" pos="31:18"/>
      </expr>
      <assignstmt pos="31:22">
        <dsgn pos="31:22">
          <node text="a" pos="31:23"/>
          <node text="[" pos="31:24"/>
          <expr pos="31:24" pos1="31:25">
            <dsgn pos="31:24">
              <node text="i" pos="31:25"/>
            </dsgn>
          </expr>
          <expr pos="31:27" pos1="31:28">
            <number text="1" pos="31:28"/>
          </expr>
        </dsgn>
        <expr pos="31:33" pos1="31:34">
          <dsgn pos="31:33">
            <node text="i" pos="31:34"/>
          </dsgn>
        </expr>
      </assignstmt>
    </forstmt>
    <forstmt pos="32:3">
      <ident text="i" pos="32:8"/>
      <expr pos="32:12" pos1="32:13">
        <number text="9" pos="32:13"/>
      </expr>
      <downto text="downto" pos="32:20"/>
      <expr pos="32:21" pos1="32:22">
        <number text="0" pos="32:22"/>
      </expr>
      <compoundstmt pos="32:26">
        <break pos="32:32"/>
        <continue pos="32:39"/>
      </compoundstmt>
    </forstmt>
    <whilestmt pos="33:3">
      <expr pos="33:9" pos1="33:15">
        <dsgn pos="33:9">
          <node text="i" pos="33:10"/>
        </dsgn>
        <op text="&#60;" pos="33:12"/>
        <number text="10" pos="33:15"/>
      </expr>
      <assignstmt pos="33:19">
        <dsgn pos="33:19">
          <node text="i" pos="33:20"/>
        </dsgn>
        <expr pos="33:24" pos1="33:29">
          <dsgn pos="33:24">
            <node text="i" pos="33:25"/>
          </dsgn>
          <op text="+" pos="33:27"/>
          <number text="1" pos="33:29"/>
        </expr>
      </assignstmt>
    </whilestmt>
    <repeatstmt pos="34:3">
      <assignstmt pos="34:10">
        <dsgn pos="34:10">
          <node text="i" pos="34:11"/>
        </dsgn>
        <expr pos="34:15" pos1="34:20">
          <dsgn pos="34:15">
            <node text="i" pos="34:16"/>
          </dsgn>
          <op text="-" pos="34:18"/>
          <number text="1" pos="34:20"/>
        </expr>
      </assignstmt>
      <expr pos="34:27" pos1="34:32">
        <dsgn pos="34:27">
          <node text="i" pos="34:28"/>
        </dsgn>
        <op text="=" pos="34:30"/>
        <number text="0" pos="34:32"/>
      </expr>
    </repeatstmt>
    <trystmt pos="35:3">
      <assignstmt pos="36:5">
        <dsgn pos="36:5">
          <node text="j" pos="36:6"/>
        </dsgn>
        <expr pos="36:10" pos1="36:20">
          <dsgn pos="36:10">
            <node text="Twice" pos="36:15"/>
            <expr pos="36:16" pos1="36:19">
              <number text="$1F" pos="36:19"/>
            </expr>
          </dsgn>
        </expr>
      </assignstmt>
      <exceptstmt pos="38:5">
        <assignstmt pos="38:5">
          <dsgn pos="38:5">
            <node text="j" pos="38:6"/>
          </dsgn>
          <expr pos="38:10" pos1="38:11">
            <number text="0" pos="38:11"/>
          </expr>
        </assignstmt>
      </exceptstmt>
    </trystmt>
    <trystmt pos="40:3">
      <assignstmt pos="40:7">
        <dsgn pos="40:7">
          <node text="i" pos="40:8"/>
        </dsgn>
        <expr pos="40:12" pos1="40:13">
          <number text="1" pos="40:13"/>
        </expr>
      </assignstmt>
      <finallystmt pos="40:22">
        <assignstmt pos="40:22">
          <dsgn pos="40:22">
            <node text="i" pos="40:23"/>
          </dsgn>
          <expr pos="40:27" pos1="40:28">
            <number text="2" pos="40:28"/>
          </expr>
        </assignstmt>
      </finallystmt>
    </trystmt>
    <with pos="41:3">
      <dsgn pos="41:8">
        <node text="Obj" pos="41:11"/>
      </dsgn>
      <dsgn pos="41:13">
        <node text="Obj" pos="41:16"/>
        <node text="Inner" pos="41:22"/>
      </dsgn>
      <assignstmt pos="41:26">
        <dsgn pos="41:26">
          <node text="Caption" pos="41:33"/>
        </dsgn>
        <expr pos="41:37" pos1="41:40">
          <string text="'x'" pos="41:40"/>
        </expr>
      </assignstmt>
    </with>
    <assignstmt pos="42:3">
      <dsgn pos="42:3">
        <node text="i" pos="42:4"/>
      </dsgn>
      <expr pos="42:8" pos1="42:34">
        <dsgn pos="42:33">
          <node text="Get" pos="42:33"/>
          <expr pos="42:33">
            <string text="'qdzDBDataset1.&#34;AD_VALOR&#34;'" pos="42:33"/>
          </expr>
        </dsgn>
      </expr>
    </assignstmt>
    <assignstmt pos="43:3">
      <dsgn pos="43:3">
        <node text="b" pos="43:4"/>
      </dsgn>
      <expr pos="43:8" pos1="43:17">
        <set pos="43:9">
          <expr pos="43:9" pos1="43:10">
            <number text="1" pos="43:10"/>
          </expr>
          <expr pos="43:12" pos1="43:13">
            <number text="2" pos="43:13"/>
          </expr>
          <range text="." pos="43:14"/>
          <expr pos="43:15" pos1="43:16">
            <number text="3" pos="43:16"/>
          </expr>
        </set>
      </expr>
    </assignstmt>
    <callstmt pos="44:3">
      <dsgn pos="44:3">
        <node text="Obj" pos="44:6"/>
        <node text="Items" pos="44:12"/>
        <node text="[" pos="44:13"/>
        <expr pos="44:13" pos1="44:14">
          <number text="0" pos="44:14"/>
        </expr>
        <node text="Free" pos="44:20"/>
      </dsgn>
    </callstmt>
    <assignstmt pos="45:3">
      <dsgn pos="45:3">
        <node text="Obj" pos="45:6"/>
        <node text="Begin" pos="45:12"/>
      </dsgn>
      <expr pos="45:16" pos1="45:19">
        <dsgn pos="45:16">
          <node text="nil" pos="45:19"/>
        </dsgn>
      </expr>
    </assignstmt>
    <assignstmt pos="46:3">
      <dsgn pos="46:3">
        <node text="p" pos="46:4"/>
      </dsgn>
      <expr pos="46:8" pos1="46:13">
        <dsgn pos="46:8">
          <addr text="@" pos="46:9"/>
          <node text="Show" pos="46:13"/>
        </dsgn>
      </expr>
    </assignstmt>
    <ifstmt pos="47:3">
      <expr pos="47:6" pos1="47:17">
        <dsgn pos="47:6">
          <node text="x" pos="47:7"/>
        </dsgn>
        <op text="in" pos="47:10"/>
        <set pos="47:12">
          <expr pos="47:12" pos1="47:13">
            <number text="1" pos="47:13"/>
          </expr>
          <expr pos="47:15" pos1="47:16">
            <number text="2" pos="47:16"/>
          </expr>
        </set>
      </expr>
      <thenstmt pos="47:23"/>
    </ifstmt>
    <ifstmt pos="48:3">
      <expr pos="48:6" pos1="48:23">
        <dsgn pos="48:6">
          <node text="Sender" pos="48:12"/>
        </dsgn>
        <op text="is" pos="48:15"/>
        <dsgn pos="48:16">
          <node text="TButton" pos="48:23"/>
        </dsgn>
      </expr>
      <thenstmt pos="48:29">
        <callstmt pos="48:29">
          <dsgn pos="48:29">
            <node text="Show" pos="48:33"/>
            <expr pos="48:34" pos1="48:37">
              <string text="'y'" pos="48:37"/>
            </expr>
            <expr pos="48:39" pos1="48:40">
              <dsgn pos="48:39">
                <node text="i" pos="48:40"/>
              </dsgn>
            </expr>
          </dsgn>
        </callstmt>
      </thenstmt>
    </ifstmt>
    <assignstmt pos="49:3">
      <dsgn pos="49:3">
        <node text="x" pos="49:4"/>
      </dsgn>
      <expr pos="49:8" pos1="49:13">
        <number text="1.5e3" pos="49:13"/>
      </expr>
    </assignstmt>
  </compoundstmt>
  <types/>
</program>
