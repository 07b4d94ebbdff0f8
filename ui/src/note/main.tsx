import { nativeCore } from "../shared/core";
import { startPage } from "../shared/page";
import "../shared/ui/theme.css";
import "./note.css";
import { NotePage } from "./NotePage";

void startPage(nativeCore, () => <NotePage />, document.getElementById("root")!);
