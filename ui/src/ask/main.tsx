import { nativeCore } from "../shared/core";
import { startPage } from "../shared/page";
import "../shared/ui/theme.css";
import "./ask.css";
import { AskPage } from "./AskPage";

void startPage(nativeCore, () => <AskPage />, document.getElementById("root")!);
